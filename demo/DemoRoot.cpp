#include "demo/DemoRoot.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
// runner would commit one by one. Nothing it keeps grows with the rows: one
// prepared statement per table, values bound in place.
//
// The store's CHECK constraints and triggers (which refuse an over-long value
// or cut the blanks that make it over-long) are off on this connection while
// it writes: evaluating them for every row cost more than the insert itself,
// and they never act on the demo's values. The sink checks every value
// against its column's width instead and refuses one that does not fit, so
// the rows stored are the rows the store's own rules would have stored. Both
// are back on when the sink ends, however it ends.
class StoreBulkSink : public RowSink {
 public:
  explicit StoreBulkSink(sqlite3* db) : db_(db), rules_(db) { Exec("BEGIN"); }
  ~StoreBulkSink() override {
    for (auto& [name, variants] : tables_)
      for (auto& t : variants) sqlite3_finalize(t.stmt);
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  StoreBulkSink(const StoreBulkSink&) = delete;
  StoreBulkSink& operator=(const StoreBulkSink&) = delete;

  void Insert(std::string_view table, const std::vector<std::string_view>& columns,
              const std::vector<std::optional<std::string>>& values) override {
    const Table& t = Find(table, columns);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int index = static_cast<int>(i + 1);
      if (!values[i]) {
        Check(sqlite3_bind_null(t.stmt, index));
        continue;
      }
      const std::string& v = *values[i];
      if (v.size() > t.widths[i] && Characters(v) > t.widths[i])
        throw std::runtime_error("demo store: a value longer than " + std::to_string(t.widths[i]) +
                                 " characters for " + std::string(table) + "." + t.columns[i]);
      // The caller's value outlives the step below.
      Check(sqlite3_bind_text(t.stmt, index, v.data(), static_cast<int>(v.size()), SQLITE_STATIC));
    }
    const int rc = sqlite3_step(t.stmt);
    sqlite3_reset(t.stmt);
    if (rc != SQLITE_DONE) Check(rc);
    if (++pending_ >= kRowsPerTransaction) {
      Exec("COMMIT");
      // Copies the committed pages into the database files now, so the
      // write-ahead log starts again from its beginning: its size, and the
      // index of it kept in memory, stay those of one transaction.
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      Exec("BEGIN");
      pending_ = 0;
    }
  }

  void Commit() {
    Exec("COMMIT");
    open_ = false;
  }

 private:
  static constexpr long kRowsPerTransaction = 200000;

  // The store's per-row rules, off on the connection while the sink lives.
  class RulesOff {
   public:
    explicit RulesOff(sqlite3* db) : db_(db) {
      // The pointer receives the setting after the call: -1 only reads it.
      sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggers_);
      sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
      sqlite3_exec(db_, "PRAGMA ignore_check_constraints=ON", nullptr, nullptr, nullptr);
    }
    ~RulesOff() {
      sqlite3_exec(db_, "PRAGMA ignore_check_constraints=OFF", nullptr, nullptr, nullptr);
      sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, triggers_, nullptr);
    }
    RulesOff(const RulesOff&) = delete;
    RulesOff& operator=(const RulesOff&) = delete;

   private:
    sqlite3* db_;
    int triggers_ = 1;
  };

  struct Table {
    std::vector<std::string> columns;
    std::vector<std::size_t> widths;  // characters, per column
    sqlite3_stmt* stmt = nullptr;
  };

  // Characters of a UTF-8 text, as the store's length() counts them.
  static std::size_t Characters(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
  }

  const Table& Find(std::string_view table, const std::vector<std::string_view>& columns) {
    auto it = tables_.find(table);
    if (it == tables_.end()) it = tables_.emplace(std::string(table), std::vector<Table>()).first;
    for (const Table& t : it->second)
      if (std::equal(t.columns.begin(), t.columns.end(), columns.begin(), columns.end())) return t;
    it->second.push_back(Prepare(table, columns));
    return it->second.back();
  }

  Table Prepare(std::string_view table, const std::vector<std::string_view>& columns) {
    const db::TableSpec* spec = nullptr;
    for (const auto& s : db::PharmacyTables())
      if (s.table == table) spec = &s;
    if (!spec) throw std::runtime_error("demo store: no table " + std::string(table));
    Table t;
    for (auto c : columns) {
      auto col = std::find_if(spec->columns.begin(), spec->columns.end(), [&](const auto& sc) { return sc.first == c; });
      if (col == spec->columns.end())
        throw std::runtime_error("demo store: no column " + std::string(table) + "." + std::string(c));
      t.columns.emplace_back(c);
      t.widths.push_back(static_cast<std::size_t>(col->second));
    }
    // "DB..TABLE" is "DB"."TABLE" in the store.
    const auto dots = table.find("..");
    std::string sql = "INSERT INTO \"" + std::string(table.substr(0, dots)) + "\".\"" +
                      std::string(table.substr(dots + 2)) + "\" (";
    for (std::size_t i = 0; i < columns.size(); ++i)
      sql += (i ? ",\"" : "\"") + std::string(columns[i]) + "\"";
    sql += ") VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
    Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &t.stmt, nullptr));
    return t;
  }

  void Exec(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
  void Check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
      throw std::runtime_error(std::string("demo store: ") + sqlite3_errmsg(db_));
  }

  sqlite3* db_;
  RulesOff rules_;
  std::map<std::string, std::vector<Table>, std::less<>> tables_;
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
  if (fs::exists(ini)) throw std::runtime_error(ini.string() + " already exists");
  if (fs::exists(store)) throw std::runtime_error(store.string() + " already exists");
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
