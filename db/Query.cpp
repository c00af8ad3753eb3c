#include "db/Query.h"

#include <cerrno>
#include <cstdlib>

#include "common/Text.h"
#include "db/Connection.h"
#include "db/Tsql.h"

namespace jc::db {

TADOQuery::TADOQuery(std::string name) : name_(std::move(name)) {}

namespace {
[[noreturn]] void NotAttached(const std::string& name) {
  throw DbError(name + ": Missing Connection or ConnectionString");
}
}  // namespace

namespace {
// Writes the rows the backend reads into the query's snapshot.
struct SnapshotSink : RowSink {
  std::vector<std::string>& columns;
  RowStore& rows;
  SnapshotSink(std::vector<std::string>& c, RowStore& r) : columns(c), rows(r) {}
  void Columns(const std::vector<std::string>& names) override { columns = names; }
  void Row(const std::vector<Cell>& cells) override { rows.Append(cells); }
};
}  // namespace

void TADOQuery::Open() {
  Close();
  if (!Connection || !Connection->Connected()) NotAttached(name_);
  try {
    SnapshotSink sink(columns_, rows_);
    Connection->backend().QueryInto(SQL, sink);
    rows_.Finish();
  } catch (...) {
    Connection->Trace(SQL, false);
    Close();
    throw;
  }
  Connection->Trace(SQL, true);
  active_ = true;
  count_ = rows_.Count();
  row_ = 0;
  if (count_ > 0) rows_.Read(current_);
}

void TADOQuery::ExecSQL() {
  Close();
  if (!Connection || !Connection->Connected()) NotAttached(name_);
  try {
    rowsAffected_ = Connection->backend().Execute(SQL);
  } catch (...) {
    Connection->Trace(SQL, false);
    throw;
  }
  Connection->Trace(SQL, true);
}

void TADOQuery::Close() {
  active_ = false;
  columns_.clear();
  rows_.Clear();
  current_.clear();
  count_ = 0;
  row_ = 0;
  rowsAffected_ = -1;
}

bool TADOQuery::Eof() const { return !active_ || row_ >= count_; }

void TADOQuery::Next() {
  if (!active_ || row_ >= count_) return;
  ++row_;
  // Past the last row the last row stays current.
  if (row_ < count_) rows_.Read(current_);
}

int TADOQuery::RecordCount() const {
  if (!active_) throw DbError(name_ + ": Cannot perform this operation on a closed dataset");
  return static_cast<int>(count_);
}

std::size_t TADOQuery::ColumnIndex(std::string_view column) const {
  if (active_) {
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (EqualsNoCase(columns_[i], column)) return i;
  }
  throw DbError(name_ + ": Field '" + std::string(column) + "' not found");
}

// The cell of the current row. Past the last row the last row stays current
// (the end flag is set but the fields still read it); an empty result reads
// as NULL.
const Cell* TADOQuery::CurrentCell(std::string_view column) const {
  const std::size_t c = ColumnIndex(column);
  if (count_ == 0 || c >= current_.size()) return nullptr;
  return &current_[c];
}

std::string TADOQuery::FieldAsString(std::string_view column) const {
  const Cell* cell = CurrentCell(column);
  return cell && *cell ? **cell : std::string();
}

int TADOQuery::FieldAsInteger(std::string_view column) const {
  const Cell* cell = CurrentCell(column);
  if (!cell || !*cell) return 0;
  const std::string text = Trim(**cell);
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    throw DbError("'" + **cell + "' is not a valid integer value");
  return static_cast<int>(v);
}

bool TADOQuery::FieldIsNull(std::string_view column) const {
  const Cell* cell = CurrentCell(column);
  return !cell || !*cell;
}

namespace {
template <class Step>
bool Run(TADOQuery& query, const std::string& sql, Step step) {
  query.Close();
  query.SQL.clear();
  query.SQL = sql;
  try {
    step();
    query.SetLastError({});
    return true;
  } catch (const ConnectionLost& e) {
    // Not a failing statement: the operation cannot go on, so it must not
    // read this as a harmless false.
    query.Close();
    query.SetLastError(e.ProviderText());
    throw;
  } catch (const DbError& e) {
    query.Close();
    query.SetLastError(e.what(), e.Number());
    return false;
  } catch (const std::exception& e) {
    query.Close();
    query.SetLastError(e.what());
    return false;
  } catch (...) {
    query.Close();
    query.SetLastError("Unknown error");
    return false;
  }
}
}  // namespace

bool OpenQuery(TADOQuery& query, const std::string& sql) {
  return Run(query, sql, [&] { query.Open(); });
}

bool ExecQuery(TADOQuery& query, const std::string& sql) {
  return Run(query, sql, [&] { query.ExecSQL(); });
}

namespace {
// The transaction step of the query's backend; the backend tells the trace.
bool Transaction(TADOQuery& query, const char* text, void (Backend::*step)()) {
  return Run(query, text, [&] {
    if (!query.Connection || !query.Connection->Connected()) NotAttached(query.Name());
    (query.Connection->backend().*step)();
  });
}
}  // namespace

bool BeginTransaction(TADOQuery& query) {
  return Transaction(query, kBeginTransactionSql, &Backend::BeginTransaction);
}

bool CommitTransaction(TADOQuery& query) {
  return Transaction(query, kCommitTransactionSql, &Backend::CommitTransaction);
}

bool RollbackTransaction(TADOQuery& query) {
  return Transaction(query, kRollbackTransactionSql, &Backend::RollbackTransaction);
}

std::vector<StatementOutcome> ExecBatch(TADOQuery& query, const std::vector<std::string>& statements) {
  query.Close();
  query.SetLastError({});
  if (!query.Connection || !query.Connection->Connected()) NotAttached(query.Name());
  std::vector<StatementOutcome> outcomes;
  try {
    outcomes = query.Connection->backend().ExecuteBatch(statements);
  } catch (const std::exception& e) {
    for (const std::string& sql : statements) query.Connection->Trace(sql, false);
    const auto* lost = dynamic_cast<const ConnectionLost*>(&e);
    query.SetLastError(lost ? lost->ProviderText() : e.what());
    throw;
  }
  for (std::size_t i = 0; i < statements.size(); ++i) {
    query.Connection->Trace(statements[i], outcomes[i].ok);
    if (!outcomes[i].ok && query.LastError().empty()) query.SetLastError(outcomes[i].error, outcomes[i].number);
  }
  if (!statements.empty()) query.SQL = statements.back();
  return outcomes;
}

std::vector<ResultSet> QueryBatch(TADOQuery& query, const std::vector<std::string>& statements) {
  query.Close();
  if (!query.Connection || !query.Connection->Connected()) NotAttached(query.Name());
  std::vector<ResultSet> results;
  try {
    results = query.Connection->backend().QueryBatch(statements);
  } catch (...) {
    for (const std::string& sql : statements) query.Connection->Trace(sql, false);
    throw;
  }
  for (const std::string& sql : statements) query.Connection->Trace(sql, true);
  return results;
}

ResultSet ExecBatchThenRead(TADOQuery& query, const std::vector<std::string>& statements, const std::string& read,
                            bool beginTransaction) {
  query.Close();
  query.SetLastError({});
  if (!query.Connection || !query.Connection->Connected()) NotAttached(query.Name());
  ResultSet result;
  Backend& backend = query.Connection->backend();
  try {
    result = beginTransaction ? backend.BeginThenExecuteThenQuery(statements, read)
                              : backend.ExecuteThenQuery(statements, read);
  } catch (const std::exception& e) {
    if (beginTransaction) query.Connection->Trace(kBeginTransactionSql, false);
    for (const std::string& sql : statements) query.Connection->Trace(sql, false);
    query.Connection->Trace(read, false);
    const auto* lost = dynamic_cast<const ConnectionLost*>(&e);
    const auto* db = dynamic_cast<const DbError*>(&e);
    query.SetLastError(lost ? lost->ProviderText() : e.what(), db ? db->Number() : 0);
    throw;
  }
  if (beginTransaction) query.Connection->Trace(kBeginTransactionSql, true);
  for (const std::string& sql : statements) query.Connection->Trace(sql, true);
  query.Connection->Trace(read, true);
  query.SQL = read;
  return result;
}

std::string FirstRowField(const ResultSet& result, std::string_view column) {
  if (result.rows.empty()) return {};
  for (std::size_t i = 0; i < result.columns.size() && i < result.rows.front().size(); ++i)
    if (EqualsNoCase(result.columns[i], column)) return result.rows.front()[i].value_or(std::string());
  return {};
}

std::vector<StatementOutcome> ExecRepeatableBatch(TADOQuery& query, const std::vector<std::string>& statements) {
  try {
    return ExecBatch(query, statements);
  } catch (const BatchUnclear&) {
    // Which of them ran is unknown: each again, on its own.
  }
  std::vector<StatementOutcome> outcomes;
  outcomes.reserve(statements.size());
  for (const std::string& sql : statements) {
    const bool ok = ExecQuery(query, sql);
    outcomes.push_back(StatementOutcome{ok, ok ? query.RowsAffected() : -1, ok ? std::string() : query.LastError()});
  }
  return outcomes;
}

bool RepeatableBatch::Add(std::string sql) {
  queued_.push_back(std::move(sql));
  return queued_.size() >= kRecordsPerBatch && Send();
}

bool RepeatableBatch::Send() {
  if (queued_.empty()) return false;
  ExecRepeatableBatch(query_, queued_);
  queued_.clear();
  return true;
}

std::optional<std::vector<StatementOutcome>> ExecBatchTogether(
    TADOQuery& query, const std::vector<std::string>& statements,
    const std::function<bool(const std::vector<StatementOutcome>&)>& accept) {
  if (!BeginTransaction(query)) return std::nullopt;
  std::optional<std::vector<StatementOutcome>> outcomes;
  try {
    outcomes = ExecBatch(query, statements);
  } catch (const ConnectionLost&) {
    throw;  // the server rolls back what the session left open
  } catch (const BatchUnclear&) {
    // Rolled back below.
  } catch (...) {
    RollbackTransaction(query);
    throw;
  }
  if (outcomes && accept(*outcomes)) {
    // A failed commit leaves the transaction rolled back.
    if (CommitTransaction(query)) return outcomes;
    return std::nullopt;
  }
  if (!RollbackTransaction(query)) throw DbError(query.LastError());
  return std::nullopt;
}

void ExecQueryOrFail(TADOQuery& query, const std::string& sql) {
  if (!ExecQuery(query, sql)) throw DbError(query.LastError());
}

void OpenQueryOrFail(TADOQuery& query, const std::string& sql) {
  if (!OpenQuery(query, sql)) throw DbError(query.LastError());
}

std::string QuotedStr(std::string_view value) {
  std::string r;
  r.reserve(value.size() + 2);
  r.push_back('\'');
  for (char c : value) {
    if (c == '\'') r.push_back('\'');
    r.push_back(c);
  }
  r.push_back('\'');
  return r;
}

std::string NQuotedStr(std::string_view value) { return "N" + QuotedStr(value); }

bool ReturnsRows(const std::string& sql) { return tsql::ReturnsRows(sql); }

}  // namespace jc::db
