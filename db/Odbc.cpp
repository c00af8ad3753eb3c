#include "db/Odbc.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

#include "common/Text.h"
#include "db/Connection.h"
#include "db/OdbcText.h"

namespace jc::db {

namespace {

// The widths the calls below rely on. Lengths, row counts, indicators and
// column sizes (SQLLEN, SQLULEN) and the attribute values passed in a
// pointer are pointer-wide: 4 bytes in the 32-bit Windows program, 8 in a
// 64-bit one; a variable of the other width would be half written or
// overrun. Integer attributes (SQLINTEGER, SQLUINTEGER) are 32 bits
// everywhere, counts of characters and columns (SQLSMALLINT) 16.
static_assert(sizeof(SQLLEN) == sizeof(void*) && sizeof(SQLULEN) == sizeof(void*));
static_assert(sizeof(SQLHANDLE) == sizeof(void*) && sizeof(SQLPOINTER) == sizeof(void*));
static_assert(sizeof(SQLINTEGER) == 4 && sizeof(SQLUINTEGER) == 4);
static_assert(sizeof(SQLSMALLINT) == 2 && sizeof(SQLUSMALLINT) == 2 && sizeof(SQLRETURN) == 2);
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(SQLLEN) == 4 && sizeof(SQLULEN) == 4 && sizeof(SQLHANDLE) == 4);
#endif

// One ODBC handle, freed with its kind.
class Handle {
 public:
  Handle() = default;
  Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &h_))) {
      h_ = SQL_NULL_HANDLE;
      throw DbError("Cannot allocate an ODBC handle");
    }
  }
  ~Handle() {
    if (h_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  SQLHANDLE get() const { return h_; }
  SQLSMALLINT type() const { return type_; }

 private:
  SQLSMALLINT type_ = 0;
  SQLHANDLE h_ = SQL_NULL_HANDLE;
};

// The diagnostic records of a handle: the driver's texts, one per line, and
// whether any of them is a communication-link state (class 08).
struct Diagnosis {
  std::string text;
  bool linkLost = false;
  int number = 0;  // the first server error number among the records
};

Diagnosis Diagnose(const Handle& h, const char* fallback) {
  Diagnosis d;
  for (SQLSMALLINT i = 1;; ++i) {
    std::string state, message;
    long number = 0;
    if (!SQL_SUCCEEDED(odbc::DiagRecord(h.type(), h.get(), i, state, message, number))) break;
    if (state.rfind("08", 0) == 0) d.linkLost = true;
    if (d.number == 0 && number > 0) d.number = static_cast<int>(number);
    if (!d.text.empty()) d.text += "\n";
    d.text += message;
  }
  if (d.text.empty()) d.text = fallback;
  return d;
}

}  // namespace

struct OdbcBackend::Handles {
  Handle env{SQL_HANDLE_ENV, SQL_NULL_HANDLE};
  std::unique_ptr<Handle> dbcHandle;
  bool connected = false;
  // The provider's text of the loss, once the connection is known to be gone.
  std::optional<std::string> lost;
  const Handle& dbc() const { return *dbcHandle; }

  // The two attributes read below are 32-bit values, but some 64-bit driver
  // managers write a whole SQLULEN for them: a pointer-wide variable, set
  // before, holds the value either way.
  bool ConnectionDead() const {
    SQLULEN dead = SQL_CD_FALSE;
    return SQL_SUCCEEDED(SQLGetConnectAttr(dbc().get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
  }

  // Throws the failure of a statement handle: ConnectionLost when the
  // diagnostics name a communication-link state or the driver reports the
  // connection dead; the statement's own error otherwise.
  [[noreturn]] void Fail(const Handle& stmt, const char* what) {
    const Diagnosis d = Diagnose(stmt, what);
    if (d.linkLost || ConnectionDead()) {
      lost = d.text;
      throw ConnectionLost(d.text);
    }
    throw DbError(d.text, d.number);
  }

  // A connection lost earlier fails every later statement the same way.
  void ThrowIfLost() const {
    if (lost) throw ConnectionLost(*lost);
  }

  [[noreturn]] void Lose(const std::string& text) {
    lost = text;
    throw ConnectionLost(text);
  }

  // Set once a batch's results could not be matched to its statements: from
  // then on this session sends one statement per round trip.
  bool batchesUnclear = false;

  // forLater: from now on, one statement per round trip.
  [[noreturn]] void Unclear(std::size_t told, std::size_t sent, bool forLater) {
    if (forLater) batchesUnclear = true;
    throw BatchUnclear("The driver told " + std::to_string(told) + " results for a batch of " + std::to_string(sent) +
                       " statements.");
  }

  // True between a begun transaction and its end.
  bool inTransaction = false;
};

OdbcBackend::OdbcBackend(const std::string& odbcConnectionString) : h_(std::make_unique<Handles>()) {
  SQLSetEnvAttr(h_->env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  h_->dbcHandle = std::make_unique<Handle>(SQL_HANDLE_DBC, h_->env.get());
  // A server that accepts the connection but never answers the login would
  // otherwise keep start-up waiting forever. Statements keep no time-out.
  SQLSetConnectAttr(h_->dbc().get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kLoginTimeoutSeconds)),
                    SQL_IS_UINTEGER);
  const SQLRETURN rc = odbc::DriverConnect(h_->dbc().get(), odbcConnectionString);
  if (!SQL_SUCCEEDED(rc)) throw DbError(Diagnose(h_->dbc(), "Cannot connect").text);
  h_->connected = true;
}

OdbcBackend::~OdbcBackend() {
  if (!h_ || !h_->connected) return;
  // A transaction still open here never reached its commit: nothing of it
  // may stay (the server would roll it back with the session anyway).
  if (h_->inTransaction && !h_->lost) {
    try {
      Execute(kRollbackTransactionSql);
    } catch (const DbError&) {
    }
  }
  SQLDisconnect(h_->dbc().get());
}

namespace {

// Runs sql on stmt with no query time-out; the driver's return code as is.
SQLRETURN ExecDirectWithoutTimeout(const Handle& stmt, const std::string& sql) {
  SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(0), SQL_IS_UINTEGER);
  return odbc::ExecDirect(stmt.get(), sql);
}

// Runs sql on a new statement handle with no query time-out. Returns false
// when the statement produced no result (SQL_NO_DATA), which is a success.
template <class Handles>
bool ExecDirect(Handles& h, const Handle& stmt, const std::string& sql) {
  const SQLRETURN rc = ExecDirectWithoutTimeout(stmt, sql);
  if (rc == SQL_NO_DATA) return false;
  if (!SQL_SUCCEEDED(rc)) h.Fail(stmt, "The statement failed");
  return true;
}

// Hands the columns and rows of the current result (ncol columns) to sink.
template <class Handles>
void ReadRows(Handles& h, const Handle& stmt, SQLSMALLINT ncol, RowSink& sink) {
  std::vector<std::string> columns;
  for (SQLSMALLINT c = 1; c <= ncol; ++c) {
    std::string name;
    if (!SQL_SUCCEEDED(odbc::ColumnName(stmt.get(), static_cast<SQLUSMALLINT>(c), name)))
      h.Fail(stmt, "Cannot describe the result");
    columns.push_back(std::move(name));
  }
  sink.Columns(columns);
  // Row by row from the statement's cursor: the driver reads the rows off
  // the connection as they are fetched, so nothing here grows with the
  // result; the sink keeps what it keeps.
  std::vector<Cell> row(static_cast<std::size_t>(ncol));
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt.get());
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) h.Fail(stmt, "Cannot fetch a row");
    for (SQLSMALLINT c = 1; c <= ncol; ++c) {
      if (!SQL_SUCCEEDED(odbc::ColumnText(stmt.get(), static_cast<SQLUSMALLINT>(c), row[static_cast<std::size_t>(c - 1)])))
        h.Fail(stmt, "Cannot read a column");
    }
    sink.Row(row);
  }
}

// The statements of a batch as the one text sent.
std::string BatchText(const std::vector<std::string>& statements) {
  std::string text;
  for (const std::string& sql : statements) {
    if (!text.empty()) text += kBatchSeparator;
    text += sql;
  }
  return text;
}

// Moves past the remaining results, surfacing an error any of them carries.
template <class Handles>
void DrainResults(Handles& h, const Handle& stmt) {
  for (;;) {
    const SQLRETURN rc = SQLMoreResults(stmt.get());
    if (rc == SQL_NO_DATA) return;
    if (!SQL_SUCCEEDED(rc)) h.Fail(stmt, "The statement failed");
  }
}

}  // namespace

ResultSet OdbcBackend::Query(const std::string& sql) {
  CollectingSink sink;
  QueryInto(sql, sink);
  return std::move(sink.result);
}

void OdbcBackend::QueryInto(const std::string& sql, RowSink& sink) {
  h_->ThrowIfLost();
  Handles& h = *h_;
  Handle stmt(SQL_HANDLE_STMT, h.dbc().get());
  bool more = ExecDirect(h, stmt, sql);
  SQLSMALLINT ncol = 0;
  // The first result that has columns (row counts of earlier parts are skipped).
  while (more) {
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.get(), &ncol))) h.Fail(stmt, "The statement failed");
    if (ncol > 0) break;
    const SQLRETURN rc = SQLMoreResults(stmt.get());
    if (rc == SQL_NO_DATA) more = false;
    else if (!SQL_SUCCEEDED(rc)) h.Fail(stmt, "The statement failed");
  }
  if (!more || ncol <= 0) throw DbError("CommandText does not return a result set.");
  ReadRows(h, stmt, ncol, sink);
  DrainResults(h, stmt);
}

long long OdbcBackend::Execute(const std::string& sql) {
  h_->ThrowIfLost();
  Handles& h = *h_;
  Handle stmt(SQL_HANDLE_STMT, h.dbc().get());
  // SQL_NO_DATA: a searched UPDATE or DELETE that changed no row.
  if (!ExecDirect(h, stmt, sql)) return 0;
  // The statement's own count comes last: a trigger's statements send
  // theirs before it, each read by the driver as a result of its own.
  SQLLEN rows = -1;
  for (;;) {
    SQLLEN count = -1;
    if (SQL_SUCCEEDED(SQLRowCount(stmt.get(), &count)) && count >= 0) rows = count;
    const SQLRETURN rc = SQLMoreResults(stmt.get());
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) h.Fail(stmt, "The statement failed");
  }
  return rows;
}

std::vector<StatementOutcome> OdbcBackend::ExecuteBatch(const std::vector<std::string>& statements) {
  // A single statement, or a session whose driver has told a batch's
  // results unclearly once: one statement per round trip, each result sure.
  if (statements.size() < 2 || h_->batchesUnclear) return Backend::ExecuteBatch(statements);
  h_->ThrowIfLost();
  Handles& h = *h_;
  const std::string text = BatchText(statements);
  Handle stmt(SQL_HANDLE_STMT, h.dbc().get());
  // One result per statement, in order: its row count, or its error. The
  // first comes with the execution, the others one by one after it.
  std::vector<StatementOutcome> outcomes;
  SQLRETURN rc = ExecDirectWithoutTimeout(stmt, text);
  for (bool first = true;; first = false) {
    if (rc == SQL_NO_DATA) {
      // After the execution: the first statement changed no row. After a
      // move to the next result: there is none.
      if (!first) break;
      outcomes.push_back(StatementOutcome{true, 0, {}});
    } else if (SQL_SUCCEEDED(rc)) {
      SQLLEN rows = -1;
      if (!SQL_SUCCEEDED(SQLRowCount(stmt.get(), &rows))) rows = -1;
      outcomes.push_back(StatementOutcome{true, static_cast<long long>(rows), {}});
    } else {
      const Diagnosis d = Diagnose(stmt, "The statement failed");
      if (d.linkLost || h.ConnectionDead()) h.Lose(d.text);
      outcomes.push_back(StatementOutcome{false, -1, d.text, d.number});
    }
    rc = SQLMoreResults(stmt.get());
  }
  if (outcomes.size() != statements.size()) {
    // FreeTDS tells nothing after a failing first statement: that says
    // nothing of later batches. A mismatch without a failure does (a
    // trigger's own counts, a server that counts nothing).
    const bool failed = std::any_of(outcomes.begin(), outcomes.end(), [](const StatementOutcome& o) { return !o.ok; });
    h.Unclear(outcomes.size(), statements.size(), !failed);
  }
  return outcomes;
}

std::vector<ResultSet> OdbcBackend::QueryBatch(const std::vector<std::string>& statements) {
  if (statements.size() < 2 || h_->batchesUnclear) return Backend::QueryBatch(statements);
  h_->ThrowIfLost();
  Handles& h = *h_;
  const std::string text = BatchText(statements);
  Handle stmt(SQL_HANDLE_STMT, h.dbc().get());
  std::vector<ResultSet> results;
  // A failing statement fails the whole read: the caller reads each one on
  // its own then.
  bool more = ExecDirect(h, stmt, text);
  while (more) {
    SQLSMALLINT ncol = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.get(), &ncol))) h.Fail(stmt, "The statement failed");
    if (ncol <= 0) break;  // a result without rows: not one of these statements'
    CollectingSink sink;
    ReadRows(h, stmt, ncol, sink);
    results.push_back(std::move(sink.result));
    const SQLRETURN rc = SQLMoreResults(stmt.get());
    if (rc == SQL_NO_DATA) more = false;
    else if (!SQL_SUCCEEDED(rc)) h.Fail(stmt, "The statement failed");
  }
  if (more || results.size() != statements.size()) h.Unclear(results.size(), statements.size(), true);
  return results;
}

ResultSet OdbcBackend::ExecuteThenQuery(const std::vector<std::string>& statements, const std::string& query) {
  h_->ThrowIfLost();
  Handles& h = *h_;
  std::vector<std::string> all = statements;
  all.push_back(query);
  Handle stmt(SQL_HANDLE_STMT, h.dbc().get());
  // The statements' results (row counts, or none at all) are passed over;
  // the query's is the last one with columns. The first failure ends the
  // reading: the driver tells nothing after it.
  std::optional<ResultSet> read;
  SQLRETURN rc = ExecDirectWithoutTimeout(stmt, BatchText(all));
  for (;;) {
    if (rc == SQL_NO_DATA) {
      rc = SQLMoreResults(stmt.get());
      if (rc == SQL_NO_DATA) break;
      continue;
    }
    if (!SQL_SUCCEEDED(rc)) h.Fail(stmt, "The statement failed");
    SQLSMALLINT ncol = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.get(), &ncol))) h.Fail(stmt, "The statement failed");
    if (ncol > 0) {
      CollectingSink sink;
      ReadRows(h, stmt, ncol, sink);
      read = std::move(sink.result);
    }
    rc = SQLMoreResults(stmt.get());
    if (rc == SQL_NO_DATA) break;
  }
  if (!read) h.Unclear(0, 1, false);
  return std::move(*read);
}

ResultSet OdbcBackend::BeginThenExecuteThenQuery(const std::vector<std::string>& statements,
                                                 const std::string& query) {
  h_->ThrowIfLost();
  if (h_->inTransaction) throw DbError("A transaction is already open on this connection.");
  std::vector<std::string> all{kBeginTransactionSql};
  all.insert(all.end(), statements.begin(), statements.end());
  // From here on the caller ends it, whatever the batch did.
  h_->inTransaction = true;
  return ExecuteThenQuery(all, query);
}

// Transactions are the server's own statements, sent in autocommit mode:
// the server keeps the transaction, and when it ends one itself (a deadlock
// victim, a batch-aborting error, a trigger's ROLLBACK) the session simply
// has none open. The driver's manual-commit mode would instead fail its
// return to autocommit then, leaving a live connection unusable.
void OdbcBackend::BeginTransaction() {
  Observed(kBeginTransactionSql, [&] {
    h_->ThrowIfLost();
    if (h_->inTransaction) throw DbError("A transaction is already open on this connection.");
    Execute(kBeginTransactionSql);
    h_->inTransaction = true;
    return 0;
  });
}

void OdbcBackend::CommitTransaction() {
  h_->ThrowIfLost();
  if (!h_->inTransaction)
    throw DbError("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.", kNoCommitTransactionError);
  try {
    Observed(kCommitTransactionSql, [&] { return Execute(kCommitTransactionSql); });
    h_->inTransaction = false;
  } catch (const ConnectionLost&) {
    throw;
  } catch (const DbError&) {
    // The server refused the commit, or ended the transaction before (3902:
    // nothing to commit, all of it rolled back): nothing of it may stay, nor
    // may a later statement join it. The rollback is no failure when the
    // server has none open.
    RollbackTransaction();
    throw;
  }
}

void OdbcBackend::RollbackTransaction() {
  h_->ThrowIfLost();
  Observed(kRollbackTransactionSql, [&] {
    try {
      Execute(kRollbackTransactionSql);
    } catch (const ConnectionLost&) {
      throw;
    } catch (const DbError& e) {
      // 3903: the server has already rolled the transaction back.
      if (e.Number() != kNoRollbackTransactionError) throw;
    }
    h_->inTransaction = false;
    return 0;
  });
}

// What the tool's statements rely on, whatever the server's 'user options'
// or a login trigger set for new sessions:
// - NOCOUNT OFF: row counts are sent (the restore's and the undo's outcomes
//   are read back from the data, but the report of rows masked is a count);
// - XACT_ABORT OFF: a failing statement ends only itself, so that the
//   batch's other statements are answered and the transaction is the
//   tool's to roll back;
// - IMPLICIT_TRANSACTIONS OFF: every statement outside BEGIN TRANSACTION
//   commits on its own, instead of holding its locks until the session ends;
// - ANSI_NULLS, ANSI_WARNINGS, CONCAT_NULL_YIELDS_NULL ON: = NULL finds
//   nothing, a value too long for its column is an error instead of being
//   cut, and + with a NULL text is NULL;
// - LOCK_TIMEOUT: a statement waits at most this long for a lock the
//   pharmacy's own work holds, then fails with 1222 (a batch is then sent
//   again, a read reports the error) instead of waiting without end;
// - DEADLOCK_PRIORITY LOW: in a deadlock with the pharmacy's own work, the
//   tool's transaction is the one rolled back (1205), and sent again.
const char* const kSessionSettingsSql =
    "SET NOCOUNT OFF; SET XACT_ABORT OFF; SET IMPLICIT_TRANSACTIONS OFF; SET ANSI_NULLS ON; SET ANSI_WARNINGS ON; "
    "SET CONCAT_NULL_YIELDS_NULL ON; SET LOCK_TIMEOUT 10000; SET DEADLOCK_PRIORITY LOW";

void OdbcBackend::StartSession() {
  Observed(kSessionSettingsSql, [&] { return Execute(kSessionSettingsSql); });
}

const char* const kGetOperationLockSql =
    "DECLARE @R INT; EXEC @R = sp_getapplock @Resource = 'jumincheck operation', @LockMode = 'Exclusive', "
    "@LockOwner = 'Session', @LockTimeout = 0; SELECT @R AS R";
const char* const kReleaseOperationLockSql =
    "EXEC sp_releaseapplock @Resource = 'jumincheck operation', @LockOwner = 'Session'";

bool OdbcBackend::TryLockOperation() {
  const ResultSet rs = Observed(kGetOperationLockSql, [&] { return Query(kGetOperationLockSql); });
  if (rs.rows.empty() || rs.rows[0].empty() || !rs.rows[0][0])
    throw DbError("The server gave no answer to the operation lock request.");
  const int result = std::atoi(rs.rows[0][0]->c_str());
  if (result >= 0) return true;
  if (result == -1) return false;
  throw DbError("The server refused the operation lock (sp_getapplock returned " + std::to_string(result) + ").");
}

void OdbcBackend::UnlockOperation() {
  Observed(kReleaseOperationLockSql, [&] { return Execute(kReleaseOperationLockSql); });
}

std::string DefaultOdbcDriver() {
  const char* env = std::getenv("JUMINCHECK_ODBC_DRIVER");
  return env && *env ? env : odbc::SystemOdbcDriver();
}

std::string PreferredOdbcDriver(const std::vector<std::string>& installed) {
  for (const char* wanted : kSqlServerOdbcDrivers)
    for (const std::string& name : installed)
      if (EqualsNoCase(name, wanted)) return wanted;
  return kSqlServerOdbcDrivers[std::size(kSqlServerOdbcDrivers) - 1];
}

bool IsMicrosoftSqlServerDriver(const std::string& driver) {
  for (const char* name : kSqlServerOdbcDrivers)
    if (EqualsNoCase(driver, name)) return true;
  return false;
}

std::string AdoToOdbcConnectionString(const std::string& ado, const std::string& driver) {
  std::string server, database, uid, pwd, packet;
  bool hasPwd = false;
  for (const auto& [key, value] : ParseConnectionString(ado)) {
    if (EqualsNoCase(key, "Data Source")) server = value;
    else if (EqualsNoCase(key, "Initial Catalog")) database = value;
    else if (EqualsNoCase(key, "User ID")) uid = value;
    else if (EqualsNoCase(key, "Password")) {
      pwd = value;
      hasPwd = true;
    } else if (EqualsNoCase(key, "Packet Size")) packet = value;
    else if (EqualsNoCase(key, "Provider") || EqualsNoCase(key, "Persist Security Info")) continue;
    else throw DbError("The connection string key '" + key + "' is not supported.");
  }
  auto plain = [](const std::string& what, const std::string& v) {
    if (v.find_first_of(";{}") != std::string::npos)
      throw DbError("The " + what + " of the connection string holds a character ODBC cannot pass (; { or }).");
    return v;
  };
  if (driver.find_first_of(";{}") != std::string::npos) throw DbError("Invalid ODBC driver name '" + driver + "'.");
  std::string out = "Driver={" + driver + "};";
  if (!server.empty()) out += "Server=" + plain("Data Source", server) + ";";
  if (!database.empty()) out += "Database=" + plain("Initial Catalog", database) + ";";
  if (!uid.empty()) out += "UID=" + plain("User ID", uid) + ";";
  if (hasPwd) {
    // FreeTDS ends a braced value at the first '}' and does not unescape "}}".
    if (pwd.find('}') != std::string::npos)
      throw DbError("The password holds '}', which the ODBC driver cannot take.");
    out += "PWD={" + pwd + "};";
  }
  if (IsMicrosoftSqlServerDriver(driver)) {
    // These drivers take the packet size only as a connection attribute and
    // ask for the server's own (4096 unless changed there). Version 18
    // demands an encrypted connection by default, which a server without a
    // trusted certificate refuses; the tool asks for none, as the ADO
    // provider of the pharmacy system does (the server may still demand it).
    if (driver.rfind("ODBC Driver ", 0) == 0) out += "Encrypt=no;";
    return out;
  }
  if (!packet.empty()) out += "PacketSize=" + plain("Packet Size", packet) + ";";
  out += "TDS_Version=7.4;ClientCharset=UTF-8;";
  return out;
}

}  // namespace jc::db
