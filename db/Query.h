#pragma once
// A query object (ADO style) with a client-side snapshot: the whole result is
// fetched when the query opens, so the record count is exact and the rows read
// do not change while other statements change the table underneath. The
// snapshot is read front to back; past a few megabytes its rows wait in an
// encrypted temporary file (db/RowStore.h), so memory stays flat however
// many rows the result has.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Backend.h"
#include "db/RowStore.h"

namespace jc::db {

class TADOConnection;

class TADOQuery {
 public:
  explicit TADOQuery(std::string name);

  const std::string& Name() const { return name_; }
  TADOConnection* Connection = nullptr;  // not owned
  int CommandTimeout = 0;                // 0: no time limit

  // SQL text of the query, one line.
  std::string SQL;

  // Opens SQL as a result set (throws DbError; the query stays closed).
  void Open();
  // Executes SQL without a result set (throws DbError).
  void ExecSQL();
  // Rows the last ExecSQL changed; -1 when the engine did not tell, after a
  // failure and after Close.
  long long RowsAffected() const { return rowsAffected_; }
  void Close();

  bool Active() const { return active_; }
  // End flag: set when the current position is past the last row, and on a
  // closed query.
  bool Eof() const;
  void Next();

  // Number of rows of the open result. Throws
  // "<name>: Cannot perform this operation on a closed dataset" when closed.
  int RecordCount() const;

  // Column value of the current row, by name without regard to letter case.
  // NULL reads as "" (text) or 0 (integer). Throws "<name>: Field 'X' not
  // found" when the query is closed or has no such column.
  std::string FieldAsString(std::string_view column) const;
  int FieldAsInteger(std::string_view column) const;
  bool FieldIsNull(std::string_view column) const;

  // Column names of the open result (empty when closed), and the cells of
  // the current row (the last row past the end; empty for an empty result).
  const std::vector<std::string>& Columns() const { return columns_; }
  const std::vector<Cell>& CurrentRow() const { return current_; }

  // The provider's text of the last failed OpenQuery/ExecQuery on this
  // query; empty after a success.
  const std::string& LastError() const { return lastError_; }
  // The server's error number of that failure (0 when none was told).
  int LastErrorNumber() const { return lastErrorNumber_; }
  void SetLastError(std::string text, int number = 0) {
    lastError_ = std::move(text);
    lastErrorNumber_ = number;
  }

 private:
  std::size_t ColumnIndex(std::string_view column) const;
  const Cell* CurrentCell(std::string_view column) const;

  std::string name_;
  bool active_ = false;
  std::vector<std::string> columns_;
  RowStore rows_;
  std::vector<Cell> current_;
  std::size_t count_ = 0;
  std::size_t row_ = 0;
  long long rowsAffected_ = -1;
  std::string lastError_;
  int lastErrorNumber_ = 0;
};

// Closes the query, sets its text to sql and opens it. True on success; on any
// failure false, silently, with the query closed and its end flag set. A lost
// connection is no statement failure: ConnectionLost passes on.
bool OpenQuery(TADOQuery& query, const std::string& sql);

// Closes the query, sets its text to sql and executes it. True on success;
// false on any failure, silently. ConnectionLost passes on.
bool ExecQuery(TADOQuery& query, const std::string& sql);

// An explicit transaction on the query's connection (Backend::BeginTransaction
// and the rest: through the driver where there is one), with ExecQuery's
// contract: true on success; false on a failure, with the query closed and
// the provider's text in its LastError. ConnectionLost passes on. The
// query's SQL reads BEGIN TRANSACTION, COMMIT TRANSACTION or ROLLBACK
// TRANSACTION, as does the connection's trace.
bool BeginTransaction(TADOQuery& query);
bool CommitTransaction(TADOQuery& query);
bool RollbackTransaction(TADOQuery& query);

// How many records' statements an operation sends in one batch: on a server
// across a network, one round trip where there would be this many. Small
// enough that a batch takes a moment, so that a stop asked for between two
// batches comes at once.
inline constexpr std::size_t kRecordsPerBatch = 100;

// Runs statements that return no rows as one batch on the query's connection
// (Backend::ExecuteBatch: one round trip to a server). One outcome per
// statement, in order; the query is closed, its LastError the first failing
// statement's text (empty when none failed), and the trace has each
// statement with its outcome. Throws ConnectionLost, and BatchUnclear when
// the results cannot be matched to the statements (the trace then has every
// statement as failed: which took effect is unknown).
std::vector<StatementOutcome> ExecBatch(TADOQuery& query, const std::vector<std::string>& statements);

// ExecBatch for statements that may run twice without harm (a marking, a
// value that a later page would set again): when the batch's results are
// unclear, each statement runs once more on its own, so that every outcome
// is known. Throws ConnectionLost only.
std::vector<StatementOutcome> ExecRepeatableBatch(TADOQuery& query, const std::vector<std::string>& statements);

// Runs lookups (statements that return a few rows each) as one batch on the
// query's connection (Backend::QueryBatch: one round trip to a server) and
// returns each one's rows, in order; the query is closed and the trace has
// each statement. Throws DbError when any of them fails or the results
// cannot be matched to them (the caller then reads each on its own),
// ConnectionLost when the connection is gone.
std::vector<ResultSet> QueryBatch(TADOQuery& query, const std::vector<std::string>& statements);

// Runs statements that return no rows and then a query that reads back
// what they did, as one batch on the query's connection
// (Backend::ExecuteThenQuery: one round trip to a server), and returns the
// query's rows; the query is closed and the trace has each statement.
// Throws DbError (its Number() the server's error number) when any of them
// fails, BatchUnclear when the query's result is not among the results,
// ConnectionLost when the connection is gone.
// With beginTransaction, a transaction is begun first in the same request
// (Backend::BeginThenExecuteThenQuery): the caller commits or rolls it back,
// also after a DbError.
ResultSet ExecBatchThenRead(TADOQuery& query, const std::vector<std::string>& statements, const std::string& read,
                            bool beginTransaction = false);

// The cell of column (letter case ignored) in the first row of result, as
// FieldAsString reads it: "" for NULL, for no row and for no such column.
std::string FirstRowField(const ResultSet& result, std::string_view column);

// Statements that may run twice without harm, queued and sent
// kRecordsPerBatch at a time through ExecRepeatableBatch, their outcomes not
// looked at (a marking that failed leaves its row to be read again).
class RepeatableBatch {
 public:
  explicit RepeatableBatch(TADOQuery& query) : query_(query) {}
  // Queues sql; true when that filled a batch and sent it.
  bool Add(std::string sql);
  // Sends what is queued; true when there was something to send.
  bool Send();

 private:
  TADOQuery& query_;
  std::vector<std::string> queued_;
};

// ExecBatch for statements that take effect together or not at all: in a
// transaction, committed only when the results are clear and accept(outcomes)
// is true. Otherwise, or when the transaction cannot begin or commit,
// nothing of the batch took effect: nullopt, and the caller runs the
// statements its own way (one by one, to tell which one fails). Throws
// ConnectionLost, and DbError when the transaction could not be rolled back
// (then what took effect is unknown, and the operation cannot go on).
std::optional<std::vector<StatementOutcome>> ExecBatchTogether(
    TADOQuery& query, const std::vector<std::string>& statements,
    const std::function<bool(const std::vector<StatementOutcome>&)>& accept);

// ExecQuery for a statement whose failure must end the operation (a copy
// into a scratch table that is read back next): throws DbError carrying the
// statement's own error text.
void ExecQueryOrFail(TADOQuery& query, const std::string& sql);

// OpenQuery for a read whose failure would otherwise look like an empty
// result (and so be reported as "nothing found"): throws DbError carrying the
// statement's own error text.
void OpenQueryOrFail(TADOQuery& query, const std::string& sql);

// A value written into SQL text: enclosed in single quotes, each embedded
// single quote doubled, no N prefix.
std::string QuotedStr(std::string_view value);

// QuotedStr with the N prefix: a Unicode literal, for a text that may hold
// Hangul. The server reads a literal without it in the code page of the
// connection's current database (master), which on a server with another
// collation than a Korean one turns Hangul into '?'.
std::string NQuotedStr(std::string_view value);

// True for a SELECT other than SELECT ... INTO: a statement that returns rows
// and so goes through OpenQuery rather than ExecQuery.
bool ReturnsRows(const std::string& sql);

}  // namespace jc::db
