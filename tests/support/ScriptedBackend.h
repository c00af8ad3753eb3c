#pragma once
// A database backend that answers from a script instead of a database and
// records every statement handed to it, in order. Adopted by a connection,
// it lets a test run an operation against exact results and failures and
// then read back what the operation sent.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/Backend.h"
#include "db/Connection.h"
#include "db/Session.h"

namespace jc::test {

class ScriptedBackend : public db::Backend {
 public:
  struct Call {
    bool query;  // true: Query (rows), false: Execute
    std::string sql;
  };

  // Answers a Query; throw db::DbError to fail it. Unset: every query fails.
  std::function<db::ResultSet(const std::string& sql)> onQuery;
  // Runs an Execute; throw db::DbError to fail it. Unset: every statement succeeds.
  std::function<void(const std::string& sql)> onExecute;
  // The rows an Execute reports changed. Unset: -1, as an engine that does
  // not tell.
  std::function<long long(const std::string& sql)> onRowsChanged;

  // Whether the record of an UPDATE that changed nothing holds the value it
  // would write (the read-back of a journaled change). Unset: it does not.
  std::function<bool(const std::string& update)> onHolds;

  db::ResultSet Query(const std::string& sql) override {
    calls.push_back({true, sql});
    // The read-back of journaled changes: one row per UPDATE sent since the
    // last one, its journal rows as many as the rows it changed.
    if (sql.rfind("SELECT 0 AS I, ", 0) == 0) {
      db::ResultSet read{{"I", "J", "V"}, {}};
      for (std::size_t i = 0; i < updates_.size(); ++i) {
        const long long changed = std::max(0LL, updates_[i].second);
        const bool holds = changed > 0 || (onHolds && onHolds(updates_[i].first));
        read.rows.push_back({std::to_string(i), std::to_string(changed), holds ? "1" : "0"});
      }
      updates_.clear();
      return read;
    }
    if (!onQuery) throw db::DbError("no result scripted for: " + sql);
    return onQuery(sql);
  }
  long long Execute(const std::string& sql) override {
    calls.push_back({false, sql});
    if (sql == db::kBeginTransactionSql) updates_.clear();
    if (onExecute) onExecute(sql);
    const long long rows = onRowsChanged ? onRowsChanged(sql) : -1;
    if (sql.rfind("UPDATE", 0) == 0) updates_.emplace_back(sql, rows);
    return rows;
  }

  // The statements sent so far, in order (queries and executions together).
  std::vector<std::string> Statements() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.sql);
    return out;
  }
  std::size_t ExecuteCount() const {
    std::size_t n = 0;
    for (const Call& c : calls) n += c.query ? 0 : 1;
    return n;
  }

  std::vector<Call> calls;

 private:
  std::vector<std::pair<std::string, long long>> updates_;
};

// A session whose two query objects are attached to a connection that runs a
// ScriptedBackend.
struct ScriptedSession {
  ScriptedSession() {
    auto owned = std::make_unique<ScriptedBackend>();
    backend = owned.get();
    connection.Adopt(std::move(owned));
    db.Ado_Qry.Connection = &connection;
    db.Ado_Exec.Connection = &connection;
  }
  db::TADOConnection connection;
  ScriptedBackend* backend = nullptr;  // owned by connection
  db::Session db;
};

// A result set from column names and rows of texts (nullopt cells are NULL).
inline db::ResultSet MakeResult(std::vector<std::string> columns,
                                std::vector<std::vector<db::Cell>> rows) {
  return db::ResultSet{std::move(columns), std::move(rows)};
}

}  // namespace jc::test
