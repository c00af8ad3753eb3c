#pragma once
// The groups of checks the health check runs (Doctor.cpp puts them in
// order), and what they hand each other.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "crypto/CryptoUnit.h"
#include "db/Connection.h"
#include "db/Session.h"
#include "health/Doctor.h"
#include "health/Report.h"

namespace jc::health {

// ---- Ini.cpp
// ini.file, ini.path. True when PATH names something to connect to.
bool CheckIni(const Setup& setup, Report& report);

// ---- Module.cpp
// A module's box texts, kept instead of shown.
class QuietShell;

// The module loaded for the checks, with the shell that keeps its boxes.
struct LoadedModule {
  LoadedModule(const Setup& setup);
  ~LoadedModule();
  std::unique_ptr<QuietShell> shell;
  std::unique_ptr<crypto::CryptoUnit> unit;
  bool loaded = false;
};
// module.file, module.bits, module.load. The module loaded when all passed.
std::unique_ptr<LoadedModule> CheckModule(const Setup& setup, Report& report);
// module.keys, module.roundtrip, on an open connection (null module: not
// loaded, said by the line of the check that failed, `after`).
void CheckKeys(LoadedModule* module, const std::string& after, db::TADOConnection* connection, Report& report);

// ---- Data.cpp
// Rows of the tables the long operations go through, biggest first; a table
// that cannot be counted is left out.
using TableSizes = std::vector<std::pair<std::string, long long>>;
TableSizes ReadTableSizes(db::Session& db);
// journal.last, work.tables, migration.state.
void CheckData(db::Session& db, Report& report);
// temp.space: free space of the temporary folder against what the largest
// audit may keep there.
void CheckTemporarySpace(const TableSizes& sizes, Report& report);

// ---- Database.cpp (a SQL Server host)
// server.driver ... server.options; the connection when the login passed.
std::unique_ptr<db::TADOConnection> CheckServer(const Setup& setup, Report& report, std::string& failedKey);
// server.latency, db.permissions, db.lock.
void CheckServerSession(db::Session& db, const TableSizes& sizes, Report& report);

// ---- Store.cpp (an embedded store)
// store.files, store.integrity; the connection when the store opens.
std::unique_ptr<db::TADOConnection> CheckStore(const std::string& folder, Report& report, std::string& failedKey);
// db.permissions, db.lock.
void CheckStoreAccess(const std::string& folder, Report& report);

// Milliseconds as "12 ms" or "1.3 s".
std::string Milliseconds(long long ms);

}  // namespace jc::health
