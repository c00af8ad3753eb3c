// The demo's bulk load into a real store: the rows the generator makes,
// exactly, and a store that keeps its own rules and settings afterwards.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <stdexcept>

#include "TaggingCodec.h"
#include "db/Names.h"
#include "db/SqliteStore.h"
#include "demo/DemoRoot.h"
#include "support/TestStore.h"

namespace jc::demo {
namespace {

// A row as a column -> text map, NULL columns left out.
using Row = std::map<std::string, std::string>;
using Tables = std::map<std::string, std::vector<Row>>;

class RecordingSink : public RowSink {
 public:
  void Insert(std::string_view table, const std::vector<std::string_view>& columns,
              const std::vector<std::optional<std::string>>& values) override {
    Row row;
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (values[i]) row[std::string(columns[i])] = *values[i];
    tables[std::string(table)].push_back(std::move(row));
  }
  Tables tables;
};

db::SqliteBackend& Backend(test::TestStore& store) {
  return dynamic_cast<db::SqliteBackend&>(store.Connection().backend());
}

// Every pharmacy table's rows in the order they were stored.
Tables StoredRows(test::TestStore& store) {
  sqlite3* db = Backend(store).Handle();
  Tables out;
  for (const auto& spec : db::PharmacyTables()) {
    const auto dots = spec.table.find("..");
    const std::string sql = "SELECT * FROM \"" + std::string(spec.table.substr(0, dots)) + "\".\"" +
                            std::string(spec.table.substr(dots + 2)) + "\" ORDER BY rowid";
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      Row row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c)
        if (sqlite3_column_type(stmt, c) != SQLITE_NULL)
          row[sqlite3_column_name(stmt, c)] = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      out[std::string(spec.table)].push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
  }
  return out;
}

DemoOptions Options(int customers, std::uint64_t seed) {
  DemoOptions o;
  o.customers = customers;
  o.seed = seed;
  o.today = Date{2026, 12, 10};
  return o;
}

// Each database file's sync level on the store's connection.
std::vector<int> SyncLevels(test::TestStore& store) {
  std::vector<int> levels;
  for (const char* schema : {"main", "TV_BASE", "TV_PRES", "TV_EDIRECE", "TV_EDISEND"}) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("PRAGMA \"") + schema + "\".synchronous";
    EXPECT_EQ(sqlite3_prepare_v2(Backend(store).Handle(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    levels.push_back(sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1);
    sqlite3_finalize(stmt);
  }
  return levels;
}

// The store's rules for an over-long value hold again after a load: a text
// longer than its column is refused, and blanks past the width are cut.
void ExpectStoreRulesInForce(test::TestStore& store) {
  const std::string table(db::names::SALE_MAIN);
  EXPECT_ANY_THROW(store.Insert(table, {{"PANUM", std::string(21, '1')}}));
  store.Insert(table, {{"PANUM", "9001011234568" + std::string(10, ' ')}, {"TEMPNUM", "x"}});
  EXPECT_EQ(store.Texts("SELECT PANUM FROM " + table + " WHERE TEMPNUM = 'x'"),
            (std::vector<std::vector<std::string>>{{"9001011234568       "}}));
}

TEST(DemoStore, HoldsExactlyTheGeneratedRowsAndKeepsItsRulesAndSettings) {
  TaggingCodec codec;
  RecordingSink generated;
  const DemoSummary expected = GenerateDemoData(Options(400, 9), codec, generated);

  test::TestStore store;
  const std::vector<int> syncLevels = SyncLevels(store);
  const DemoSummary s = FillDemoStore(Backend(store), Options(400, 9), codec);
  EXPECT_EQ(SyncLevels(store), syncLevels);
  EXPECT_EQ(s.rowsByTable, expected.rowsByTable);
  EXPECT_EQ(s.findingCount, expected.findingCount);
  Tables stored = StoredRows(store);
  for (auto it = stored.begin(); it != stored.end();)
    it = it->second.empty() ? stored.erase(it) : std::next(it);
  ASSERT_EQ(stored.size(), generated.tables.size());
  for (const auto& [table, rows] : generated.tables) {
    ASSERT_EQ(stored[table].size(), rows.size()) << table;
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(stored[table][i], rows[i]) << table << " row " << i;
  }
  ExpectStoreRulesInForce(store);
}

// A codec that fails part-way: the load stops, what it wrote is rolled back
// and the store's rules and sync levels are back.
class FailingCodec : public TaggingCodec {
 public:
  std::string EncryptJumin(const std::string& text) override {
    if (++calls_ > 100) throw std::runtime_error("codec failed");
    return TaggingCodec::EncryptJumin(text);
  }

 private:
  int calls_ = 0;
};

TEST(DemoStore, FailedLoadLeavesNoRowsAndTheRulesInForce) {
  FailingCodec codec;
  test::TestStore store;
  const std::vector<int> syncLevels = SyncLevels(store);
  EXPECT_THROW(FillDemoStore(Backend(store), Options(400, 9), codec), std::runtime_error);
  EXPECT_EQ(SyncLevels(store), syncLevels);
  for (const auto& [table, rows] : StoredRows(store)) EXPECT_TRUE(rows.empty()) << table;
  ExpectStoreRulesInForce(store);
}

}  // namespace
}  // namespace jc::demo
