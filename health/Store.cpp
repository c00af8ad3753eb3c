// The embedded store: its five database files, a quick integrity check of
// each, the folder's permissions and the operation lock (an advisory lock on
// the folder), all without writing.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/SqliteStore.h"
#include "health/Checks.h"

namespace jc::health {

namespace fs = std::filesystem;

namespace {

// Each attached database's quick check: "ok", or what is wrong.
constexpr const char* kQuickCheckSql = "PRAGMA quick_check";

// The quick check of one file, opened read-only on its own: "ok" or the
// first problem found.
std::string QuickCheck(const std::string& file) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    result = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return result;
  }
  // The indexes are ordered by the store's own collation.
  db::RegisterTsqlExtensions(db);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, kQuickCheckSql, -1, &stmt, nullptr) != SQLITE_OK) {
    result = sqlite3_errmsg(db);
  } else {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      result = text ? reinterpret_cast<const char*>(text) : "";
    } else {
      result = sqlite3_errmsg(db);
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

// The process holding an advisory lock on the folder, from the kernel's lock
// table: "PID (program)", empty when it cannot be told.
std::string LockHolder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return {};
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    std::istringstream in(line);
    std::string n, kind, advisory, mode, pid, device;
    in >> n >> kind;
    if (kind == "->") in >> kind;  // a waiter
    in >> advisory >> mode >> pid >> device;
    if (kind != "FLOCK") continue;
    const auto colon = device.rfind(':');
    if (colon == std::string::npos || std::strtoull(device.c_str() + colon + 1, nullptr, 10) != st.st_ino) continue;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string program;
    std::getline(comm, program);
    return pid + (program.empty() ? "" : " (" + program + ")");
  }
  return {};
}

std::string HostName() {
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

}  // namespace

std::unique_ptr<db::TADOConnection> CheckStore(const std::string& folder, Report& r, std::string& failedKey) {
  std::string missing;
  for (const std::string& name : db::StoreDatabases()) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(folder) / (name + ".db"), ec)) missing += (missing.empty() ? "" : ", ") + name + ".db";
  }
  if (!missing.empty()) {
    r.Fail("store.files", r.T("the store " + folder + " lacks " + missing, "저장소 " + folder + "에 " + missing +
                                                                         "이(가) 없습니다"),
           r.T("restore the store folder from its backup, or name the right folder in [DATAPATH] PATH",
               "저장소 폴더를 백업에서 복원하거나 [DATAPATH] PATH에 맞는 폴더를 적으십시오"));
    r.NotChecked("store.integrity", "store.files");
    failedKey = "store.files";
    return nullptr;
  }
  r.Ok("store.files", r.T("master.db and the four attached databases are in " + folder,
                          folder + "에 master.db와 연결된 데이터베이스 4개가 있음"));

  std::string damaged;
  for (const std::string& name : db::StoreDatabases()) {
    const std::string result = QuickCheck((fs::path(folder) / (name + ".db")).string());
    if (result != "ok") damaged += (damaged.empty() ? "" : "; ") + name + ".db: " + result;
  }
  if (!damaged.empty()) {
    r.Fail("store.integrity", r.T("the quick check finds damage: ", "빠른 무결성 검사에서 손상 발견: ") + damaged,
           r.T("restore the damaged file from its backup before any operation",
               "어떤 작업이든 하기 전에 손상된 파일을 백업에서 복원하십시오"));
    failedKey = "store.integrity";
    return nullptr;
  }
  auto connection = std::make_unique<db::TADOConnection>();
  connection->ConnectionString = db::StoreConnectionString(folder);
  try {
    connection->Open();
  } catch (const std::exception& e) {
    // The files are whole but the store does not open: nothing after this
    // line can run.
    r.Fail("store.integrity", r.T("the store does not open: ", "저장소가 열리지 않습니다: ") + e.what(),
           r.T("make the folder and its files readable and writable for this user",
               "이 사용자가 폴더와 파일을 읽고 쓸 수 있게 하십시오"));
    failedKey = "store.integrity";
    return nullptr;
  }
  r.Ok("store.integrity", r.T("quick check ok in every database file", "모든 데이터베이스 파일의 빠른 무결성 검사 "
                                                                       "통과"));
  return connection;
}

void CheckStoreAccess(const std::string& folder, Report& r) {
  // The journal and the work tables are made in the store's files, whose
  // journals (WAL) are made beside them: the folder and every file must be
  // writable.
  std::string readOnly;
  if (::access(folder.c_str(), W_OK) != 0) readOnly = folder;
  for (const std::string& name : db::StoreDatabases()) {
    const std::string file = (fs::path(folder) / (name + ".db")).string();
    if (::access(file.c_str(), W_OK) != 0) readOnly += (readOnly.empty() ? "" : ", ") + name + ".db";
  }
  if (readOnly.empty())
    r.Ok("db.permissions", r.T("the store's folder and files are writable (journal and work tables can be made)",
                               "저장소 폴더와 파일에 쓸 수 있음 (변경 기록·작업 테이블을 만들 수 있음)"));
  else
    r.Fail("db.permissions", r.T("not writable for this user: ", "이 사용자가 쓸 수 없음: ") + readOnly,
           r.T("give this user write permission on the store folder and its files",
               "저장소 폴더와 파일에 이 사용자의 쓰기 권한을 주십시오"));

  // The operation lock: a shared attempt that does not wait, released at
  // once, fails only while an operation holds the exclusive lock.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    r.Fail("db.lock", r.T("the store folder cannot be opened: ", "저장소 폴더를 열 수 없습니다: ") + std::strerror(errno),
           r.T("make the folder readable for this user", "이 사용자가 폴더를 읽을 수 있게 하십시오"));
    return;
  }
  const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  if (free) ::flock(fd, LOCK_UN);
  ::close(fd);
  if (free) {
    r.Ok("db.lock", r.T("the operation lock is free", "작업 잠금이 비어 있음"));
    return;
  }
  const std::string holder = LockHolder(folder);
  r.Warn("db.lock",
         r.T("an operation holds the lock: on " + HostName() + (holder.empty() ? "" : ", process " + holder),
             "다른 작업이 잠금을 쥐고 있습니다: " + HostName() + (holder.empty() ? "" : ", 프로세스 " + holder)),
         r.T("wait until that operation ends (or end that program) before starting one",
             "그 작업이 끝난 뒤(또는 그 프로그램을 닫은 뒤) 작업을 시작하십시오"));
}

}  // namespace jc::health
