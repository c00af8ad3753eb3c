#pragma once
// The fixture of the tests that run the real program and the real FreeTDS
// driver against the stand-in server: a fresh server per test, the pharmacy
// schema and a data key on it, customers and dispensing records to seed, and
// helpers to read what the server received.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <sstream>

#include "crypto/CryptoUnit.h"
#include "db/Connection.h"
#include "db/Odbc.h"
#include "db/OperationLock.h"
#include "db/Query.h"
#include "db/Session.h"
#include "db/SqliteStore.h"
#include "support/CryptoUnitHarness.h"
#include "tds/StandIn.h"
#include "common/Text.h"
#include "ui/FormModel.h"

namespace jc::test {

using Row = std::vector<std::string>;

inline std::vector<Row> ParseTsv(const std::string& text) {
  std::vector<Row> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Row cells;
    std::size_t start = 0;
    for (;;) {
      const auto tab = line.find('\t', start);
      cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

inline bool IsValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += n;
  }
  return true;
}

inline int LastYear() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_year + 1900 - 1;
}

// A scenario text with one rule.
inline std::string Rule(const std::string& match, const std::string& action, int nth = 0,
                 const std::string& extra = "") {
  return "{\"rules\": [{\"match\": \"" + match + "\", \"action\": \"" + action + "\", \"nth\": " +
         std::to_string(nth) + extra + "}]}";
}

// 900 characters of a Korean server message, ending in a full stop: about
// 2 350 bytes in UTF-8.
inline std::string LongKoreanMessage() {
  const std::string sentence = "교착 상태가 감지되어 트랜잭션이 중단되었습니다 다시 실행하십시오 ";  // 36 characters
  std::string text;
  for (int i = 0; i < 25; ++i) text += sentence;
  text.back() = '.';
  return text;
}

inline const std::string kLost = "데이터베이스 연결이 끊어져 작업을 중단했습니다.";
inline const std::string kKeyRead = "SELECT * FROM TV_BASE..HIRAEncryption";

// The server's log of a session without the session options the tool sets
// once connected (one line per SET statement of that batch).
inline std::vector<ServerLogLine> WithoutSessionSettings(std::vector<ServerLogLine> lines) {
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const ServerLogLine& l) { return Trim(l.text).rfind("SET ", 0) == 0; }),
              lines.end());
  return lines;
}

class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<StandInServer>();
    if (!server_->SkipReason().empty()) GTEST_SKIP() << server_->SkipReason();
  }

  // A connection of this process to the stand-in, through the tool's own
  // connection code and the FreeTDS driver.
  static std::unique_ptr<db::TADOConnection> Connect() {
    auto c = std::make_unique<db::TADOConnection>();
    c->ConnectionString = db::BuildConnectionString(StandInServer::Host());
    c->Open();
    return c;
  }
  static std::unique_ptr<db::OdbcBackend> Session() {
    return std::make_unique<db::OdbcBackend>(
        db::AdoToOdbcConnectionString(db::BuildConnectionString(StandInServer::Host()), db::DefaultOdbcDriver()));
  }

  // The pharmacy schema, then a data key made by the program's create-key
  // with the real module, then a codec of this process that reads that key
  // from the server.
  void SeedSchemaAndKey() {
    seed_ = Connect();
    db::CreatePharmacySchema(*seed_);
    const ProgramResult key = root_.Run({"create-key"});
    ASSERT_EQ(key.status, 0) << key.err;
    ASSERT_EQ(key.out, "OK\n");
    codec_ = std::make_unique<CryptoUnitHarness>();
    codec_->StartUp(*seed_);
    ASSERT_TRUE(codec_->unit->CryptoLoaded);
    codec_->unit->EncryptJumin("");
  }

  std::string Encrypt(const std::string& plain) {
    const std::string value = codec_->unit->EncryptJumin(plain);
    if (value.size() <= 2) throw std::runtime_error("no stored value for " + plain);
    return value;
  }

  static std::string Sql(const std::optional<std::string>& v) { return v ? db::QuotedStr(*v) : "NULL"; }

  // The rows of a SELECT read by the seeding session, NULL as "NULL".
  std::vector<Row> Texts(const std::string& select) const {
    std::vector<Row> out;
    for (const auto& row : seed_->backend().Query(select).rows) {
      Row r;
      for (const auto& cell : row) r.push_back(cell.value_or("NULL"));
      out.push_back(std::move(r));
    }
    return out;
  }

  void AddPerson(const std::string& code, const std::string& seq, const std::string& panum,
                 const std::string& name, const std::optional<std::string>& tempnum) {
    seed_->backend().Execute("INSERT INTO TV_BASE..CD_PERSON (CUSCODE, SEQ, INDATE, PANUM, PANAME, TEMPNUM) VALUES (" +
                             Sql(code) + ", " + Sql(seq) + ", '2020010" + seq + "', " + Sql(panum) + ", " + Sql(name) + ", " +
                             Sql(tempnum) + ")");
  }
  void AddDispensing(const std::string& serial, const std::string& code, int year) {
    seed_->backend().Execute("INSERT INTO TV_PRES..PS_MAIN (PRESERIAL, CUSCODE, INDATE) VALUES (" + Sql(serial) +
                             ", " + Sql(code) + ", '" + std::to_string(year) + "0615')");
  }

  // Customers in every state the audit looks at, for the tax year Y:
  //   0000001 seq 1  masked, value made from the masked number, dispensed in Y  -> listed
  //   0000001 seq 2  masked, sound value                                         -> read, not listed
  //   0000002        masked, value made from the masked number, dispensed in Y-2 -> not copied
  //   0000003        masked, NULL value, dispensed in Y                          -> not copied
  //   0000004        plain number with a value, dispensed in Y                    -> not copied
  //   0000005        masked, value made from the masked number, dispensed in Y  -> listed
  void SeedCustomers(int year) {
    AddPerson("0000001", "1", "8207161******", "김민수", Encrypt("8207161******"));
    AddPerson("0000001", "2", "8207161******", "김민수", Encrypt("8207161234567"));
    AddPerson("0000002", "1", "7501012******", "이영희", Encrypt("7501012******"));
    AddPerson("0000003", "1", "6803151******", "박철수", std::nullopt);
    AddPerson("0000004", "1", "9001011234568", "최지우", Encrypt("9001011234568"));
    AddPerson("0000005", "1", "8812252******", "정하늘", Encrypt("8812252******"));
    AddDispensing("P1", "0000001", year);
    AddDispensing("P2", "0000002", year - 2);
    AddDispensing("P3", "0000003", year);
    AddDispensing("P4", "0000004", year);
    AddDispensing("P5", "0000005", year);
    AddDispensing("P6", "0000005", year);
  }

  std::unique_ptr<StandInServer> server_;
  ServerRoot root_;
  std::unique_ptr<db::TADOConnection> seed_;
  std::unique_ptr<CryptoUnitHarness> codec_;
};

}  // namespace jc::test
