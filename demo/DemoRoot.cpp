#include "demo/DemoRoot.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>

#include "common/CurrentDirectoryGuard.h"
#include "common/HostPath.h"
#include "crypto/CryptoUnit.h"
#include "crypto/DataKey.h"
#include "db/Connection.h"
#include "db/SqliteStore.h"

namespace jc::demo {

namespace fs = std::filesystem;

namespace {

// Writes rows straight into the store's files, a few large transactions in
// all: the demo makes millions of rows, which the tool's statement-per-row
// runner would commit one by one. Rows are held back per table until
// kRowsPerStatement of them go in with one multi-row INSERT (a statement's
// own cost, paid per row, was as much again as storing the row); a table's
// rows keep their order, so they get the row ids one INSERT each would have
// given. Nothing kept grows with the rows: two prepared statements and one
// batch of values per table.
//
// The store's CHECK constraints and triggers (which refuse an over-long value
// or cut the blanks that make it over-long) are off on this connection while
// it writes: evaluating them for every row cost more than the insert itself,
// and they never act on the demo's values. The sink checks every value
// against its column's width instead and refuses one that does not fit, so
// the rows stored are the rows the store's own rules would have stored. The
// files are not synced during the load either (a root is finished only when
// its INI file is written, after the load): a checkpoint after the last
// commit syncs them all.
// Everything is back as it was when the sink commits or ends, however it
// ends.
class StoreBulkSink : public RowSink {
 public:
  explicit StoreBulkSink(sqlite3* db) : db_(db), settings_(db) { Exec("BEGIN"); }
  ~StoreBulkSink() override {
    for (auto& [name, variants] : tables_)
      for (auto& t : variants) {
        sqlite3_finalize(t.one);
        sqlite3_finalize(t.many);
      }
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  StoreBulkSink(const StoreBulkSink&) = delete;
  StoreBulkSink& operator=(const StoreBulkSink&) = delete;

  void Insert(std::string_view table, const std::vector<std::string_view>& columns,
              const std::vector<std::optional<std::string>>& values) override {
    Table& t = Find(table, columns);
    if (values.size() != t.columns.size()) throw std::runtime_error("demo store: a row without a value per column");
    const std::size_t first = t.held * t.columns.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i] && values[i]->size() > t.widths[i] && Characters(*values[i]) > t.widths[i])
        throw std::runtime_error("demo store: a value longer than " + std::to_string(t.widths[i]) +
                                 " characters for " + std::string(table) + "." + t.columns[i]);
      t.isNull[first + i] = !values[i];
      if (values[i]) t.values[first + i].assign(*values[i]);  // reuses the slot's memory
    }
    if (++t.held == kRowsPerStatement) Flush(t);
    if (++pending_ >= kRowsPerTransaction) {
      FlushAll();
      Exec("COMMIT");
      // Copies the committed pages into the database files now, so the
      // write-ahead log starts again from its beginning: its size, and the
      // index of it kept in memory, stay those of one transaction.
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      Exec("BEGIN");
      pending_ = 0;
    }
  }

  // Stores the held rows and commits, then syncs: with the settings back, a
  // checkpoint syncs the log, writes it into the database files and syncs
  // them, with what went unsynced during the load. (Closing the store's last
  // connection does the same; this does not wait for it.)
  void Commit() {
    FlushAll();
    Exec("COMMIT");
    open_ = false;
    settings_.Restore();
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }

 private:
  static constexpr long kRowsPerTransaction = 200000;
  static constexpr std::size_t kRowsPerStatement = 32;

  // The store's per-row rules, and the files' syncing, off on the
  // connection while the sink lives; Restore (or the end) puts back what it
  // found.
  class LoadSettings {
   public:
    explicit LoadSettings(sqlite3* db) : db_(db) {
      // The pointer receives the setting after the call: -1 only reads it.
      sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggers_);
      sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
      sqlite3_exec(db_, "PRAGMA ignore_check_constraints=ON", nullptr, nullptr, nullptr);
      for (const std::string& name : db::StoreDatabases()) {
        const std::string schema = "\"" + (name == "master" ? std::string("main") : name) + "\"";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, ("PRAGMA " + schema + ".synchronous").c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
          synchronous_.emplace_back(schema, sqlite3_column_int(stmt, 0));
        sqlite3_finalize(stmt);
        sqlite3_exec(db_, ("PRAGMA " + schema + ".synchronous=OFF").c_str(), nullptr, nullptr, nullptr);
      }
    }
    ~LoadSettings() { Restore(); }
    LoadSettings(const LoadSettings&) = delete;
    LoadSettings& operator=(const LoadSettings&) = delete;

    void Restore() {
      if (restored_) return;
      restored_ = true;
      for (const auto& [schema, level] : synchronous_)
        sqlite3_exec(db_, ("PRAGMA " + schema + ".synchronous=" + std::to_string(level)).c_str(), nullptr, nullptr,
                     nullptr);
      sqlite3_exec(db_, "PRAGMA ignore_check_constraints=OFF", nullptr, nullptr, nullptr);
      sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, triggers_, nullptr);
    }

   private:
    sqlite3* db_;
    int triggers_ = 1;
    std::vector<std::pair<std::string, int>> synchronous_;
    bool restored_ = false;
  };

  struct Table {
    std::vector<std::string> columns;
    std::vector<std::size_t> widths;  // characters, per column
    sqlite3_stmt* one = nullptr;      // INSERT of one row
    sqlite3_stmt* many = nullptr;     // INSERT of kRowsPerStatement rows
    // The rows held back, column by column, row after row.
    std::vector<std::string> values;
    std::vector<char> isNull;
    std::size_t held = 0;
  };

  // Stores a table's held rows: all at once when the batch is full, one by
  // one otherwise (before a commit).
  void Flush(Table& t) {
    const std::size_t n = t.columns.size();
    const auto run = [&](sqlite3_stmt* stmt, std::size_t firstRow, std::size_t rows) {
      for (std::size_t i = 0; i < rows * n; ++i) {
        const int index = static_cast<int>(i + 1);
        const std::size_t slot = firstRow * n + i;
        // The held value stays put until the step below.
        Check(t.isNull[slot] ? sqlite3_bind_null(stmt, index)
                             : sqlite3_bind_text(stmt, index, t.values[slot].data(),
                                                 static_cast<int>(t.values[slot].size()), SQLITE_STATIC));
      }
      const int rc = sqlite3_step(stmt);
      sqlite3_reset(stmt);
      if (rc != SQLITE_DONE) Check(rc);
    };
    if (t.held == kRowsPerStatement) {
      run(t.many, 0, t.held);
    } else {
      for (std::size_t r = 0; r < t.held; ++r) run(t.one, r, 1);
    }
    t.held = 0;
  }

  void FlushAll() {
    for (auto& [name, variants] : tables_)
      for (auto& t : variants) Flush(t);
  }

  // Characters of a UTF-8 text, as the store's length() counts them.
  static std::size_t Characters(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
  }

  Table& Find(std::string_view table, const std::vector<std::string_view>& columns) {
    auto it = tables_.find(table);
    if (it == tables_.end()) it = tables_.emplace(std::string(table), std::list<Table>()).first;
    for (Table& t : it->second)
      if (std::equal(t.columns.begin(), t.columns.end(), columns.begin(), columns.end())) return t;
    Table& t = it->second.emplace_back();
    Prepare(t, table, columns);
    return t;
  }

  void Prepare(Table& t, std::string_view table, const std::vector<std::string_view>& columns) {
    const db::TableSpec* spec = nullptr;
    for (const auto& s : db::PharmacyTables())
      if (s.table == table) spec = &s;
    if (!spec) throw std::runtime_error("demo store: no table " + std::string(table));
    for (auto c : columns) {
      auto col = std::find_if(spec->columns.begin(), spec->columns.end(), [&](const auto& sc) { return sc.first == c; });
      if (col == spec->columns.end())
        throw std::runtime_error("demo store: no column " + std::string(table) + "." + std::string(c));
      t.columns.emplace_back(c);
      t.widths.push_back(static_cast<std::size_t>(col->second));
    }
    t.values.resize(kRowsPerStatement * columns.size());
    t.isNull.resize(kRowsPerStatement * columns.size());
    // "DB..TABLE" is "DB"."TABLE" in the store.
    const auto dots = table.find("..");
    std::string sql = "INSERT INTO \"" + std::string(table.substr(0, dots)) + "\".\"" +
                      std::string(table.substr(dots + 2)) + "\" (";
    for (std::size_t i = 0; i < columns.size(); ++i)
      sql += (i ? ",\"" : "\"") + std::string(columns[i]) + "\"";
    sql += ") VALUES ";
    std::string row = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) row += i ? ",?" : "?";
    row += ")";
    Check(sqlite3_prepare_v2(db_, (sql + row).c_str(), -1, &t.one, nullptr));
    for (std::size_t r = 0; r < kRowsPerStatement; ++r) sql += (r ? "," : "") + row;
    Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &t.many, nullptr));
  }

  void Exec(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
  void Check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
      throw std::runtime_error(std::string("demo store: ") + sqlite3_errmsg(db_));
  }

  sqlite3* db_;
  LoadSettings settings_;
  // A list: a table's address stays the same as others are added.
  std::map<std::string, std::list<Table>, std::less<>> tables_;
  long pending_ = 0;
  bool open_ = true;
};

}  // namespace

DemoSummary FillDemoStore(db::SqliteBackend& store, const DemoOptions& options, crypto::Codec& codec) {
  StoreBulkSink sink(store.Handle());
  DemoSummary summary = GenerateDemoData(options, codec, sink);
  sink.Commit();
  return summary;
}

DemoSummary MakeDemoRoot(const DemoRootOptions& options, Shell& shell) {
  const fs::path root = fs::absolute(options.dir);
  const fs::path telvaro = root / "TELVARO";
  const fs::path ini = telvaro / "TELVARO.ini";
  const fs::path store = root / kDemoStoreFolder;
  if (fs::exists(ini)) throw RootExists(ini.string());
  if (fs::exists(store)) throw RootExists(store.string());
  if (!fs::is_regular_file(options.modulePath))
    throw std::runtime_error("crypto module not found: " + options.modulePath);

  CurrentDirectoryGuard cwd;
  const PathMapper paths(root.string());
  const fs::path moduleFile = paths.Map(crypto::CryptoUnit::ModuleFile);
  fs::create_directories(moduleFile.parent_path());
  fs::copy_file(options.modulePath, moduleFile, fs::copy_options::overwrite_existing);

  db::CreateStore(store.string());

  crypto::CryptoUnit unit(shell, paths);
  if (!unit.LoadCryptoModule()) throw std::runtime_error("the crypto module did not load");

  db::TADOConnection writer;
  writer.ConnectionString = db::StoreConnectionString(store.string());
  writer.Open();
  std::string error;
  if (!crypto::CreateDataKey(unit, writer, error))
    throw std::runtime_error("data key: " + error);

  std::unique_ptr<db::TADOConnection> keyConnection;
  unit.CreateKeyStore([&]() -> db::TADOConnection& {
    keyConnection = std::make_unique<db::TADOConnection>();
    keyConnection->ConnectionString = writer.ConnectionString;
    keyConnection->Open();
    return *keyConnection;
  });

  auto* backend = dynamic_cast<db::SqliteBackend*>(&writer.backend());
  if (!backend) throw std::runtime_error("the demo store is not an embedded store");
  DemoSummary summary = FillDemoStore(*backend, options.data, unit);
  unit.DestroyKeyStore();

  // The INI file last: a root with an INI file is a finished root.
  fs::create_directories(telvaro);
  std::ofstream(ini, std::ios::binary) << "[DATAPATH]\r\nPATH=" << kDemoIniPath << "\r\n";
  return summary;
}

}  // namespace jc::demo
