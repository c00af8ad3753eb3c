#include "health/Doctor.h"

#include "db/EmbeddedStore.h"
#include "health/Checks.h"

namespace jc::health {

namespace {

// The key of the first failed line whose key begins with prefix; empty when
// none failed.
std::string FirstFailed(const Report& r, std::string_view prefix) {
  for (const Finding& f : r.Findings())
    if (f.status == Status::Failed && f.key.rfind(prefix, 0) == 0) return f.key;
  return {};
}

const char* const kAccessKeys[] = {"db.permissions", "db.lock"};
const char* const kDataKeys[] = {"journal.last", "work.tables", "migration.state"};

}  // namespace

Report RunDoctor(const Setup& setup) {
  Report r(setup.korean);
  const bool hostKnown = CheckIni(setup, r);
  std::unique_ptr<LoadedModule> module = CheckModule(setup, r);

  const std::string prefix(db::kEmbeddedStorePrefix);
  const bool store = hostKnown && setup.host.rfind(prefix, 0) == 0;
  const std::string folder = store ? setup.host.substr(prefix.size()) : std::string();
  std::string failed = FirstFailed(r, "ini.");
  std::unique_ptr<db::TADOConnection> connection;
  if (hostKnown) connection = store ? CheckStore(folder, r, failed) : CheckServer(setup, r, failed);

  db::Session db;
  db.Ado_Qry.Connection = connection.get();
  db.Ado_Exec.Connection = connection.get();
  TableSizes sizes;
  try {
    if (connection) sizes = ReadTableSizes(db);
    if (hostKnown && !store) {
      if (connection) {
        CheckServerSession(db, sizes, r);
      } else {
        r.NotChecked("server.latency", failed);
      }
    }
    if (connection && store) CheckStoreAccess(folder, r);
    if (!connection)
      for (const char* key : kAccessKeys) r.NotChecked(key, failed);

    const std::string moduleFailed = FirstFailed(r, "module.");
    CheckKeys(module.get(), moduleFailed.empty() ? failed : moduleFailed, connection.get(), r);

    if (connection)
      CheckData(db, r);
    else
      for (const char* key : kDataKeys) r.NotChecked(key, failed);
  } catch (const std::exception& e) {
    // The connection went away in the middle (or the store's files did): the
    // checks after it could not run, which this line says.
    r.Fail("db.connection", r.T("the connection failed during the check: ", "점검 중에 연결이 끊어졌습니다: ") + e.what(),
           r.T("check the network and the server, then run the check again",
               "네트워크와 서버를 확인한 뒤 다시 점검하십시오"));
  }
  CheckTemporarySpace(sizes, r);
  // The module's key store reads through the connection: it goes first.
  module.reset();
  return r;
}

}  // namespace jc::health
