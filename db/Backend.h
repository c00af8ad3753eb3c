#pragma once
// One open database session, whatever the engine behind it. The connection
// object selects the backend from its data source (SQL Server through ODBC,
// or the embedded SQLite store) and hands statements to it unchanged.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace jc::db {

// An error raised by the database provider; what() is the provider's text,
// Number() the server's own error number where the server gave one (0 when
// none is known: the driver's own errors, the embedded store).
class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& text, int number = 0) : std::runtime_error(text), number_(number) {}
  explicit DbError(const char* text, int number = 0) : std::runtime_error(text), number_(number) {}
  int Number() const { return number_; }

 private:
  int number_ = 0;
};

// Server errors that end a transaction's statements without anything wrong
// in them: the session was chosen as a deadlock victim (the server rolled
// its transaction back), or a lock it asked for was not granted within the
// session's lock time-out (the statement did not run). Sent again a moment
// later, the same statements may well succeed.
inline constexpr int kDeadlockVictimError = 1205;
inline constexpr int kLockTimeoutError = 1222;
inline bool IsTransientError(int number) { return number == kDeadlockVictimError || number == kLockTimeoutError; }
// A COMMIT or ROLLBACK with no transaction open: the server already ended it
// (a batch-aborting error, a deadlock, a trigger's ROLLBACK).
inline constexpr int kNoCommitTransactionError = 3902;
inline constexpr int kNoRollbackTransactionError = 3903;

// The connection itself is gone (ODBC's communication-link states, class 08;
// a store file that can no longer be read or written). Unlike a failing
// statement, this is never ignored: the runner passes it on, so the running
// operation ends with an error instead of reporting a partial run as done.
// what() names the loss and carries the provider's text.
class ConnectionLost : public DbError {
 public:
  explicit ConnectionLost(const std::string& providerText);
  const std::string& ProviderText() const { return provider_; }

 private:
  std::string provider_;
};

using Cell = std::optional<std::string>;  // nullopt is SQL NULL

// A result fetched whole: column names in order, then every row.
struct ResultSet {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
};

// Takes a result as the backend reads it, row after row, so that the caller
// decides what to keep: the backend holds no more than the row at hand.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The column names, once, before the first row.
  virtual void Columns(const std::vector<std::string>& names) = 0;
  // One row, one cell per column; the cells are the backend's and change
  // after the call returns.
  virtual void Row(const std::vector<Cell>& cells) = 0;
};

// A sink that keeps the whole result (for results known to be small).
struct CollectingSink : RowSink {
  ResultSet result;
  void Columns(const std::vector<std::string>& names) override;
  void Row(const std::vector<Cell>& cells) override;
};

// What became of one statement of a batch.
struct StatementOutcome {
  bool ok = false;
  long long rows = -1;  // rows it changed, when ok (-1: not told)
  std::string error;    // the provider's text, when not ok
  int number = 0;       // the server's error number, when not ok (0: not told)
};

// The results of a batch could not be matched to its statements (the
// driver told more or fewer results than there were statements, as a
// trigger's own row counts or a driver that merges them would make it):
// which of them took effect is unknown.
class BatchUnclear : public DbError {
 public:
  using DbError::DbError;
};

// The statements that begin and end a transaction, and the names under
// which the trace records a transaction's beginning and end however the
// backend makes them.
inline constexpr const char* kBeginTransactionSql = "BEGIN TRANSACTION";
inline constexpr const char* kCommitTransactionSql = "COMMIT TRANSACTION";
inline constexpr const char* kRollbackTransactionSql = "ROLLBACK TRANSACTION";

class Backend {
 public:
  virtual ~Backend() = default;
  // Runs a statement that returns rows and fetches every row. Throws DbError.
  virtual ResultSet Query(const std::string& sql) = 0;
  // Runs a statement that returns rows and hands them to sink one by one,
  // every row before it returns (the statement is done with then, so the next
  // one can run). Throws DbError; rows handed over before the failure are the
  // sink's to discard. This one fetches the whole result through Query; the
  // engines' own backends stream it.
  virtual void QueryInto(const std::string& sql, RowSink& sink);
  // Runs a statement that returns no rows. Returns the number of rows it
  // changed (INSERT, UPDATE, DELETE), or -1 when the engine does not tell
  // (DDL, a batch). Throws DbError.
  virtual long long Execute(const std::string& sql) = 0;
  // Runs statements that return no rows as one batch: on a server, one
  // round trip for all of them. Returns one outcome per statement, in order;
  // a failing statement does not stop the next, as the server runs a batch.
  // Throws ConnectionLost, and BatchUnclear when the results cannot be
  // matched to the statements. This one runs them one at a time through
  // Execute (the embedded store has no round trips to save); the ODBC
  // backend sends them together.
  virtual std::vector<StatementOutcome> ExecuteBatch(const std::vector<std::string>& statements);
  // Runs statements that return rows as one batch (one round trip to a
  // server) and fetches each one's rows whole: one result per statement, in
  // order. Meant for small results (a lookup each). Throws DbError when any
  // of them fails, ConnectionLost, and BatchUnclear when the results cannot
  // be matched to the statements. This one runs them one at a time through
  // Query.
  virtual std::vector<ResultSet> QueryBatch(const std::vector<std::string>& statements);
  // Runs statements that return no rows, then a query that reads back what
  // they did, as one batch (one round trip to a server), and returns the
  // query's rows. The statements' own row counts are not looked at: a
  // server may send none (NOCOUNT), or a trigger's counts in their place.
  // Throws DbError (with the server's error number) when any of them fails,
  // ConnectionLost, and BatchUnclear when the query's result is not among
  // the results. This one runs them one at a time through Execute, then
  // Query.
  virtual ResultSet ExecuteThenQuery(const std::vector<std::string>& statements, const std::string& query);
  // ExecuteThenQuery in a transaction begun first, in the same request (one
  // round trip less than BeginTransaction and then the batch). The
  // transaction stays open for the caller to commit or roll back, also when
  // this throws (a rollback of one the server already ended is no failure).
  // This one sends kBeginTransactionSql through Execute first.
  virtual ResultSet BeginThenExecuteThenQuery(const std::vector<std::string>& statements, const std::string& query);

  // An explicit transaction: the statements between BeginTransaction and
  // CommitTransaction take effect together, or, after RollbackTransaction,
  // not at all. Each throws DbError when the engine refuses it
  // (ConnectionLost when the connection is gone); a failed commit leaves
  // the transaction rolled back. Each is told to the statement observer as
  // kBeginTransactionSql, kCommitTransactionSql or kRollbackTransactionSql,
  // so that the trace shows where a transaction begins and ends. These send
  // those T-SQL statements through Execute; the ODBC backend asks the driver
  // instead.
  virtual void BeginTransaction();
  virtual void CommitTransaction();
  virtual void RollbackTransaction();

  // Sets what the tool's statements rely on for the rest of the session,
  // whatever the server imposes on new sessions; called once after the
  // connection opens. Nothing here; the ODBC backend sends
  // kSessionSettingsSql.
  virtual void StartSession() {}

  // The lock that lets one operation at a time work on this database, across
  // every instance of the tool (its scratch and work tables are shared).
  // Taken without waiting: false when another instance holds it. Taking it
  // again in the same session is counted; it is held until as many
  // UnlockOperation calls, or the end of the session.
  virtual bool TryLockOperation() { return true; }
  virtual void UnlockOperation() {}

  // A pause between statements (an operation's pause between pages or
  // tables, or its end): the moment for housekeeping that would otherwise
  // hold up a statement. No statement is running and none is open.
  virtual void Idle() {}

  // Told of every statement the backend sends on its own account (the lock
  // requests, the transactions' beginnings and ends), as sent, and whether it
  // succeeded; the connection's trace records them beside the statements
  // handed in through Query and Execute.
  using StatementObserver = std::function<void(const std::string& sql, bool ok)>;
  void SetStatementObserver(StatementObserver observer) { observer_ = std::move(observer); }

 protected:
  // Runs step, which sends sql, and tells the observer how it went.
  template <class Step>
  auto Observed(const std::string& sql, Step step) {
    try {
      auto result = step();
      if (observer_) observer_(sql, true);
      return result;
    } catch (...) {
      if (observer_) observer_(sql, false);
      throw;
    }
  }

 private:
  StatementObserver observer_;
};

}  // namespace jc::db
