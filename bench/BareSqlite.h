#pragma once
// SQLite's C API, bare, for the benchmarks' floors: a statement prepared
// once and run with bound texts, a statement run once, the checkpoint the
// store makes at its idle moments, and the definitions the store gave a table
// (read back from the schema, so that a floor builds the very same table).
#include <sqlite3.h>

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace jc::bench {

inline void RawExec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "?";
    sqlite3_free(message);
    throw std::runtime_error(sql.substr(0, 80) + ": " + text);
  }
}

// As the store's idle moment: every attached file's WAL copied back.
inline void Checkpoint(sqlite3* db) {
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

// Rows between two checkpoints in a floor that commits row by row: the
// operations that read in pages of this many rows have their idle moment
// (the pause) after each page, which keeps the WAL short.
inline constexpr std::size_t kRowsPerPage = 10000;

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db)) + ": " + sql);
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds the texts to ?1, ?2, ... for the next run or read.
  Statement& Bind(std::initializer_list<std::string> texts) {
    sqlite3_reset(st_);
    int i = 1;
    for (const std::string& t : texts)
      sqlite3_bind_text(st_, i++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Steps to the next row; false at the end.
  bool Row() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    return false;
  }
  std::string Text(int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st_, column))) : std::string();
  }
  // Binds the texts and runs the statement once; the rows it changed.
  long long Run(std::initializer_list<std::string> texts) {
    Bind(texts);
    if (sqlite3_step(st_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(st_);
    return sqlite3_changes64(db_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// The CREATE TABLE of schema.table as the store made it, then its triggers,
// then its indexes; empty when there is no such table.
inline std::vector<std::string> TableDefinition(sqlite3* db, const std::string& schema, const std::string& table) {
  std::vector<std::string> out;
  Statement read(db, "SELECT sql FROM \"" + schema +
                         "\".sqlite_master WHERE tbl_name = ?1 AND sql IS NOT NULL "
                         "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'trigger' THEN 1 ELSE 2 END, rowid");
  read.Bind({table});
  while (read.Row()) {
    // The schema keeps the statement without the schema's name before the
    // object's; the floor's connection has every file attached, so it goes
    // back in.
    std::string sql = read.Text(0);
    for (const char* head : {"CREATE TABLE ", "CREATE TRIGGER ", "CREATE INDEX ", "CREATE UNIQUE INDEX "}) {
      if (sql.rfind(head, 0) != 0) continue;
      std::size_t at = std::string(head).size();
      if (sql.compare(at, 14, "IF NOT EXISTS ") == 0) at += 14;
      sql.insert(at, "\"" + schema + "\".");
      break;
    }
    out.push_back(sql);
  }
  return out;
}

inline bool IsIndex(const std::string& definition) {
  return definition.rfind("CREATE INDEX ", 0) == 0 || definition.rfind("CREATE UNIQUE INDEX ", 0) == 0;
}

// Makes a table afresh from its definition (TableDefinition) and fills it
// with one statement: the table and its triggers and the rows in one
// transaction, then the indexes, which cost least built over the rows.
inline void MakeTable(sqlite3* db, const std::string& qualified, const std::vector<std::string>& definition,
                      const std::string& fill) {
  RawExec(db, "DROP TABLE IF EXISTS " + qualified);
  RawExec(db, "BEGIN");
  for (const std::string& sql : definition)
    if (!IsIndex(sql)) RawExec(db, sql);
  RawExec(db, fill);
  RawExec(db, "COMMIT");
  for (const std::string& sql : definition)
    if (IsIndex(sql)) RawExec(db, sql);
}

}  // namespace jc::bench
