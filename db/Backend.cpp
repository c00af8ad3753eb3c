#include "db/Backend.h"

namespace jc::db {

ConnectionLost::ConnectionLost(const std::string& providerText)
    : DbError("데이터베이스 연결이 끊어져 작업을 중단했습니다.\n" + providerText), provider_(providerText) {}

void Backend::QueryInto(const std::string& sql, RowSink& sink) {
  const ResultSet rs = Query(sql);
  sink.Columns(rs.columns);
  for (const auto& row : rs.rows) sink.Row(row);
}

std::vector<StatementOutcome> Backend::ExecuteBatch(const std::vector<std::string>& statements) {
  std::vector<StatementOutcome> outcomes;
  outcomes.reserve(statements.size());
  for (const std::string& sql : statements) {
    StatementOutcome o;
    try {
      o.rows = Execute(sql);
      o.ok = true;
    } catch (const ConnectionLost&) {
      throw;
    } catch (const DbError& e) {
      o.error = e.what();
      o.number = e.Number();
    }
    outcomes.push_back(std::move(o));
  }
  return outcomes;
}

std::vector<ResultSet> Backend::QueryBatch(const std::vector<std::string>& statements) {
  std::vector<ResultSet> results;
  results.reserve(statements.size());
  for (const std::string& sql : statements) results.push_back(Query(sql));
  return results;
}

ResultSet Backend::ExecuteThenQuery(const std::vector<std::string>& statements, const std::string& query) {
  for (const std::string& sql : statements) Execute(sql);
  return Query(query);
}

ResultSet Backend::BeginThenExecuteThenQuery(const std::vector<std::string>& statements, const std::string& query) {
  Execute(kBeginTransactionSql);
  return ExecuteThenQuery(statements, query);
}

void Backend::BeginTransaction() {
  Observed(kBeginTransactionSql, [&] { return Execute(kBeginTransactionSql); });
}

void Backend::CommitTransaction() {
  try {
    Observed(kCommitTransactionSql, [&] { return Execute(kCommitTransactionSql); });
  } catch (const ConnectionLost&) {
    throw;
  } catch (const DbError& commit) {
    // An engine may keep the transaction open after refusing its commit
    // (SQLite does when the file is busy): roll it back, so that no later
    // statement joins it and nothing of it stays.
    try {
      RollbackTransaction();
    } catch (const ConnectionLost&) {
      throw;
    } catch (const DbError& rollback) {
      throw DbError(std::string(commit.what()) + "\n" + rollback.what());
    }
    throw;
  }
}

void Backend::RollbackTransaction() {
  Observed(kRollbackTransactionSql, [&] { return Execute(kRollbackTransactionSql); });
}

// Keeps every row it is handed: Query on top of QueryInto.
void CollectingSink::Columns(const std::vector<std::string>& names) { result.columns = names; }
void CollectingSink::Row(const std::vector<Cell>& cells) { result.rows.push_back(cells); }

}  // namespace jc::db
