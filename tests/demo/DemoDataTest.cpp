/*
 * Tests the demo-data generator and its helpers. They cover resident-number validation,
 * generation, masking and dashing, date formatting, and that GenerateDemoData gives the same rows
 * for the same seed and different rows for another. Two RowSink implementations capture its
 * output. RecordingSink keeps every row as a table name and a column-to-value map for content
 * checks, and DigestSink folds all rows into one hash for an exact regression check. The later
 * tests check that customer records are consistent and match the summary's findings, and that
 * dispensing dates and tables are covered.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "demo/DemoData.h"
#include "demo/Synthetic.h"
#include "TaggingCodec.h"

namespace jc::demo {
namespace {

TEST(ResidentNumber, CheckDigitAndDateRules) {
  struct Case {
    const char* number;
    bool valid;
  };
  const Case cases[] = {
      {"9001011234568", true},   // weights 2..9,2..5: sum 124, check (11 - 124 % 11) % 10 = 8
      {"9001011234567", false},  // wrong check digit
      {"9002301234568", false},  // 30 February
      {"9001015234568", false},  // sex digit 5
      {"900101123456", false},   // 12 digits
      {"900101-123456", false},  // separator
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidResidentNumber(c.number), c.valid) << c.number;
}

// Birth dates on both sides of 2000, plus a leap day, for both sexes. The seventh digit must be 1
// or 2 before 2000 and 3 or 4 from 2000 on; for example, 1999 female gives 2 and 2000 male gives
// 3.
TEST(ResidentNumber, GeneratedNumbersAreValidForBothCenturies) {
  Rng rng(7);
  for (const Date birth : {Date{1941, 2, 28}, Date{1999, 12, 31}, Date{2000, 1, 1}, Date{2012, 2, 29}}) {
    for (bool male : {true, false}) {
      const std::string n = MakeResidentNumber(rng, birth, male);
      EXPECT_TRUE(IsValidResidentNumber(n)) << n;
      const int sex = n[6] - '0';
      EXPECT_EQ(sex, (birth.year >= 2000 ? 3 : 1) + (male ? 0 : 1)) << n;
    }
  }
  // Masked keeps the first seven characters and masks the last six; Dashed puts '-' after the
  // sixth.
  EXPECT_EQ(Masked("9001011234568"), "9001011******");
  EXPECT_EQ(Dashed("9001011234568"), "900101-1234568");
}

// cells maps column name to value, with an empty optional for NULL.
struct RecordedRow {
  std::string table;
  std::map<std::string, std::optional<std::string>> cells;
};

class RecordingSink : public RowSink {
 public:
  // Pairs columns[i] with values[i]; values must have at least as many entries as columns.
  void Insert(std::string_view table, const std::vector<std::string_view>& columns,
              const std::vector<std::optional<std::string>>& values) override {
    RecordedRow row{std::string(table), {}};
    for (std::size_t i = 0; i < columns.size(); ++i) row.cells[std::string(columns[i])] = values[i];
    rows.push_back(std::move(row));
  }
  std::vector<RecordedRow> rows;
};

// today is fixed so every date drawn relative to it repeats; the date test bounds dispensing by
// 20261210.
DemoOptions Options(int customers, std::uint64_t seed) {
  DemoOptions o;
  o.customers = customers;
  o.seed = seed;
  o.today = Date{2026, 12, 10};
  return o;
}

TEST(DemoData, SameSeedSameData_OtherSeedOtherData) {
  TaggingCodec codec;
  RecordingSink a, b, c;
  GenerateDemoData(Options(200, 42), codec, a);
  GenerateDemoData(Options(200, 42), codec, b);
  GenerateDemoData(Options(200, 43), codec, c);
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    EXPECT_EQ(a.rows[i].table, b.rows[i].table);
    EXPECT_EQ(a.rows[i].cells, b.rows[i].cells);
  }
  // A different row count counts as a difference; otherwise the cells are compared row by row
  // until one differs.
  bool differs = a.rows.size() != c.rows.size();
  for (std::size_t i = 0; !differs && i < a.rows.size(); ++i) differs = a.rows[i].cells != c.rows[i].cells;
  EXPECT_TRUE(differs);
}

TEST(Date, YyyymmddPadsEveryPart) {
  struct Case {
    Date date;
    const char* text;
  };
  // The year is padded to four digits, so 999 becomes "0999".
  const Case cases[] = {
      {{2026, 12, 10}, "20261210"}, {{2000, 1, 5}, "20000105"}, {{999, 9, 30}, "09990930"}, {{1940, 10, 1}, "19401001"}};
  for (const auto& c : cases) EXPECT_EQ(c.date.Yyyymmdd(), c.text);
}

// Every row the generator hands over, folded into one 64-bit FNV-1a value:
// table, columns and values in order, NULL distinct from any text.
class DigestSink : public RowSink {
 public:
  void Insert(std::string_view table, const std::vector<std::string_view>& columns,
              const std::vector<std::optional<std::string>>& values) override {
    Add(table);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      Add(columns[i]);
      // The "v" prefix keeps a value of the text NULL distinct from a real NULL.
      if (values[i]) Add("v" + *values[i]);
      else Add("NULL");
    }
    ++rows;
  }
  std::uint64_t digest = 14695981039346656037ULL;
  long rows = 0;

 private:
  void Add(std::string_view text) {
    for (unsigned char c : text) digest = (digest ^ c) * 1099511628211ULL;
    // Mixes in a 0xff byte after each field as a separator, so "ab","c" and "a","bc" give
    // different digests.
    digest = (digest ^ 0xff) * 1099511628211ULL;
  }
};

// A seed gives the rows it has always given, whether the summary lists the
// findings or only counts them: the digests were taken from the generator
// before its speed and memory were reworked, so any change to what it makes
// (a value, an order, a draw of the generator) shows here.
TEST(DemoData, SeedGivesTheRowsItAlwaysGave) {
  struct Case {
    int customers;
    std::uint64_t seed;
    long rows;
    std::uint64_t digest;
    long findings;
  };
  const Case cases[] = {
      {2000, 42, 13574, 0x0c0f7ebacf3c6cfdULL, 468},
      {2000, 7, 13668, 0x054ee54a718f4e9cULL, 428},
  };
  for (const auto& c : cases) {
    // Listing findings or not must not change the rows or their order; only the findings vector
    // depends on it.
    for (bool list : {true, false}) {
      TaggingCodec codec;
      DigestSink sink;
      DemoOptions o = Options(c.customers, c.seed);
      o.listFindings = list;
      const DemoSummary s = GenerateDemoData(o, codec, sink);
      EXPECT_EQ(sink.rows, c.rows) << c.seed << " " << list;
      EXPECT_EQ(sink.digest, c.digest) << c.seed << " " << list;
      EXPECT_EQ(s.findingCount, c.findings) << c.seed << " " << list;
      EXPECT_EQ(s.findings.size(), list ? static_cast<std::size_t>(c.findings) : 0u) << c.seed;
    }
  }
}

TEST(DemoData, CustomerRecordsAreConsistentAndCoverEveryState) {
  TaggingCodec codec;
  RecordingSink sink;
  const DemoSummary s = GenerateDemoData(Options(1000, 1), codec, sink);
  EXPECT_EQ(s.customers, 1000);
  // count() guards at(), so a state never produced reads as 0 and fails the check instead of
  // throwing.
  for (auto state : {CustomerState::Plain, CustomerState::Sound, CustomerState::BadValue,
                     CustomerState::Unrecoverable, CustomerState::NullValue,
                     CustomerState::EmptyValue, CustomerState::TrailingBlank})
    EXPECT_GT(s.customersByState.count(state) ? s.customersByState.at(state) : 0, 0)
        << StateName(state);

  std::map<std::string, int> activeRecords;
  std::set<std::pair<std::string, std::string>> madeFromMasked;
  for (const auto& row : sink.rows) {
    if (row.table != "TV_BASE..CD_PERSON") continue;
    const std::string code = *row.cells.at("CUSCODE");
    if (*row.cells.at("CUSACT") == "1") ++activeRecords[code];
    const auto& panum = row.cells.at("PANUM");
    const auto& value = row.cells.at("TEMPNUM");
    ASSERT_TRUE(panum.has_value());
    // A 13-character number not ending in the mask is plain: it must pass validation and carry no
    // value.
    if (panum->size() == 13 && panum->substr(7) != "******") {
      EXPECT_TRUE(IsValidResidentNumber(*panum)) << *panum;
      EXPECT_FALSE(value.has_value());  // a plain number has no stored value
    }
    // A value that decrypts to text holding '*' was made from a masked number.
    if (value && codec.DecryptJumin(*value).find('*') != std::string::npos)
      madeFromMasked.insert({code, *row.cells.at("SEQ")});
  }
  // Each customer code has exactly one active record.
  for (const auto& [code, n] : activeRecords) EXPECT_EQ(n, 1) << code;

  // The summary's findings are exactly the records whose value was made
  // from a masked number, and each such customer dispensed last year.
  std::set<std::pair<std::string, std::string>> findings;
  for (const auto& f : s.findings) {
    findings.insert({f.cuscode, f.seq});
    // Each finding's customer dispensed in 2025, the year before the fixed today.
    EXPECT_NE(std::find(f.dispensingYears.begin(), f.dispensingYears.end(), 2025),
              f.dispensingYears.end());
  }
  EXPECT_EQ(findings, madeFromMasked);
  EXPECT_FALSE(findings.empty());
}

TEST(DemoData, DispensingDatesRunUpToTodayAndTablesAreCovered) {
  TaggingCodec codec;
  RecordingSink sink;
  const DemoSummary s = GenerateDemoData(Options(1000, 3), codec, sink);
  // Sentinels that any real YYYYMMDD date replaces; text order matches date order for these
  // 8-digit texts.
  std::string first = "99999999", last = "00000000";
  for (const auto& row : sink.rows) {
    if (row.table != "TV_PRES..PS_MAIN") continue;
    const std::string d = *row.cells.at("INDATE");
    first = std::min(first, d);
    last = std::max(last, d);
  }
  EXPECT_GE(first, "20220101");
  EXPECT_LE(last, "20261210");
  EXPECT_GE(last, "20260101");
  // Every table of the migration's run list receives rows.
  for (const char* t :
       {"TV_BASE..CD_PERSON", "TV_BASE..TV_PRES_LOG", "TV_EDIRECE..GI21INS", "TV_EDIRECE..H0251",
        "TV_EDIRECE..F0403", "TV_EDIRECE..H0241", "TV_EDIRECE..GI01INS", "TV_EDIRECE..H010",
        "TV_EDISEND..H0241", "TV_EDISEND..H010", "TV_PRES..TEMP_ADD_COMPOS",
        "TV_PRES..PS_JOJE_MAIN", "TV_PRES..SALE_MAIN", "TV_PRES..BACK_PS_MAIN",
        "TV_PRES..CD_MONITOR", "TV_PRES..PS_MAIN", "TV_PRES..TEMP_ADD_MAIN", "TV_PRES..INS_COMPOS",
        "TV_PRES..EDI_INS_COMPOS", "TV_PRES..PS_NHIC", "TV_PRES..EDI_PS_MAIN",
        "TV_PRES..QORA_PRESLP", "TV_PRES..QORA_DATAINFO"})
    EXPECT_GT(s.rowsByTable.count(t) ? s.rowsByTable.at(t) : 0, 0) << t;
  // The two QORA tables keep dashed numbers.
  for (const auto& row : sink.rows)
    if (row.table == "TV_PRES..QORA_DATAINFO") EXPECT_EQ(row.cells.at("PREGNO")->at(6), '-');
}

}  // namespace
}  // namespace jc::demo
