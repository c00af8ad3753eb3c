// A build without the embedded store: a store named in the INI file cannot
// be opened, which the check says.
#include "db/EmbeddedStore.h"
#include "health/Checks.h"

namespace jc::health {

std::unique_ptr<db::TADOConnection> CheckStore(const std::string&, Report& r, std::string& failedKey) {
  r.Fail("store.files", r.T(db::kNoEmbeddedStore, "이 빌드에는 내장 저장소가 없습니다"),
         r.T("use the Linux build for an embedded store, or name a SQL Server host in [DATAPATH] PATH",
             "내장 저장소에는 Linux 빌드를 쓰거나 [DATAPATH] PATH에 SQL Server 호스트를 적으십시오"));
  r.NotChecked("store.integrity", "store.files");
  failedKey = "store.files";
  return nullptr;
}

void CheckStoreAccess(const std::string&, Report&) {}

}  // namespace jc::health
