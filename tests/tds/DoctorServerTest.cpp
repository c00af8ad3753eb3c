// The health check against the stand-in server: all well on a seeded
// server, then one server fault at a time (scenario keys), each changing
// exactly the lines it should; and the check sends nothing that writes.
#include <regex>

#include "tds/StandInFixture.h"

namespace jc::test {
namespace {

struct Line {
  std::string status, found, todo;
};
using Lines = std::map<std::string, Line>;

class DoctorServerTest : public StandInTest {
 protected:
  // The program's doctor --tsv, line by line by key.
  Lines Doctor(int expectedStatus) {
    const ProgramResult r = root_.Run({"doctor", "--tsv"}, 120, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.status, expectedStatus) << r.out << r.err;
    Lines lines;
    for (const Row& row : ParseTsv(r.out)) {
      EXPECT_EQ(row.size(), 4u) << r.out;
      if (row.size() == 4) lines[row[1]] = Line{row[0], row[2], row[3]};
    }
    return lines;
  }

  static std::set<std::string> Changed(const Lines& a, const Lines& b) {
    std::set<std::string> changed;
    for (const auto& [key, line] : a)
      if (!b.count(key) || b.at(key).status != line.status) changed.insert(key);
    for (const auto& [key, line] : b)
      if (!a.count(key)) changed.insert(key);
    return changed;
  }

  static std::string Dump(const Lines& lines) {
    std::string text;
    for (const auto& [key, line] : lines) text += line.status + " " + key + ": " + line.found + " | " + line.todo + "\n";
    return text;
  }
};

// What a session that failed before its login leaves unchecked.
const std::set<std::string> kAfterLogin = {"server.options", "server.version", "server.collation", "server.hangul",
                                           "server.latency", "db.permissions", "db.lock",         "module.keys",
                                           "module.roundtrip", "journal.last", "work.tables",     "migration.state"};
std::set<std::string> With(std::set<std::string> keys, std::initializer_list<const char*> more) {
  for (const char* k : more) keys.insert(k);
  return keys;
}

TEST_F(DoctorServerTest, HealthyServerIsOkEverywhereAndNothingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(SeedSchemaAndKey());
  const std::size_t before = server_->Log().size();
  const Lines lines = Doctor(0);
  for (const char* key : {"ini.file", "ini.path", "module.file", "module.bits", "module.load", "server.driver",
                          "server.browser", "server.tcp", "server.login", "server.options", "server.version",
                          "server.collation", "server.hangul", "server.latency", "db.permissions", "db.lock",
                          "module.keys", "module.roundtrip", "journal.last", "work.tables", "migration.state",
                          "temp.space"}) {
    ASSERT_TRUE(lines.count(key)) << key << "\n" << Dump(lines);
    EXPECT_EQ(lines.at(key).status, "OK") << key << "\n" << Dump(lines);
  }
  EXPECT_EQ(lines.size(), 22u) << Dump(lines);
  EXPECT_NE(lines.at("server.collation").found.find("Korean_Wansung_CI_AS"), std::string::npos);
  EXPECT_NE(lines.at("server.version").found.find("15.0.2000.5"), std::string::npos);

  // As the server received them: reads only, and not one SET (the options
  // the server imposes are read before anything could change them).
  const std::regex writes(R"(^\s*(INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|TRUNCATE|MERGE|EXEC|SET|BEGIN)\b|\bINTO\b)",
                          std::regex::icase);
  const auto log = server_->Log();
  int statements = 0;
  for (std::size_t i = before; i < log.size(); ++i) {
    if (log[i].outcome == "login") continue;
    ++statements;
    EXPECT_FALSE(std::regex_search(log[i].text, writes)) << log[i].text;
  }
  EXPECT_GT(statements, 10);
}

TEST_F(DoctorServerTest, EachServerFaultChangesExactlyItsLines) {
  ASSERT_NO_FATAL_FAILURE(SeedSchemaAndKey());
  const Lines healthy = Doctor(0);
  struct Fault {
    const char* name;
    std::string scenario;
    std::set<std::string> changed;
    const char* key;
    const char* status;
    int exit;
    const char* says = "";  // a part of the line's text
  };
  const Fault faults[] = {
      {"instance browser silent", R"({"browser": "silent"})", With(kAfterLogin, {"server.browser", "server.tcp",
                                                                                "server.login"}),
       "server.browser", "FAIL", 1},
      {"instance browser slow", R"({"browser": {"delay_ms": 2500}})", {"server.browser"}, "server.browser", "WARN", 0},
      {"login refused", R"({"login": "refused"})", With(kAfterLogin, {"server.login"}), "server.login", "FAIL", 1},
      {"a code page without Hangul", R"({"codepage": 1252})", {"server.collation", "server.hangul"},
       "server.hangul", "WARN", 0},
      {"user options", R"({"user_options": ["NOCOUNT", "XACT_ABORT", "IMPLICIT_TRANSACTIONS"]})",
       {"server.options"}, "server.options", "WARN", 0, "('user options' 16898"},
      {"no CREATE TABLE", R"({"denied": ["TV_PRES:CREATE TABLE"]})", {"db.permissions"}, "db.permissions", "FAIL", 1},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    server_->SetScenario(fault.scenario);
    const Lines lines = Doctor(fault.exit);
    EXPECT_EQ(Changed(healthy, lines), fault.changed) << Dump(lines);
    ASSERT_TRUE(lines.count(fault.key)) << Dump(lines);
    EXPECT_EQ(lines.at(fault.key).status, fault.status) << Dump(lines);
    EXPECT_FALSE(lines.at(fault.key).todo.empty());
    EXPECT_NE(lines.at(fault.key).found.find(fault.says), std::string::npos) << lines.at(fault.key).found;
  }
}

TEST_F(DoctorServerTest, LockHeldByAnotherSessionNamesItsComputerAndSince) {
  ASSERT_NO_FATAL_FAILURE(SeedSchemaAndKey());
  auto other = Session();
  ASSERT_TRUE(other->TryLockOperation());
  const Lines held = Doctor(0);
  ASSERT_TRUE(held.count("db.lock"));
  EXPECT_EQ(held.at("db.lock").status, "WARN") << Dump(held);
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_NE(held.at("db.lock").found.find(host), std::string::npos) << held.at("db.lock").found;
  // Since when: the holder's login time.
  EXPECT_TRUE(std::regex_search(held.at("db.lock").found, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << held.at("db.lock").found;
  // Only tested: the holder still has it, and once released it is free.
  EXPECT_TRUE(other->TryLockOperation());
  other->UnlockOperation();
  other->UnlockOperation();
  EXPECT_EQ(Doctor(0).at("db.lock").status, "OK");
}

TEST_F(DoctorServerTest, JournalsLastOperationIsShown) {
  ASSERT_NO_FATAL_FAILURE(SeedSchemaAndKey());
  SeedCustomers(LastYear());
  const Lines before = Doctor(0);
  EXPECT_EQ(before.at("journal.last").status, "OK");
  const ProgramResult repair = root_.Run({"repair", "0000001", "1", "--yes"});
  ASSERT_EQ(repair.status, 0) << repair.err;
  const Lines after = Doctor(0);
  EXPECT_EQ(after.at("journal.last").status, "OK");
  EXPECT_NE(after.at("journal.last").found.find("repair"), std::string::npos) << after.at("journal.last").found;
  EXPECT_NE(after.at("journal.last").found.find("0000001"), std::string::npos) << after.at("journal.last").found;
}

}  // namespace
}  // namespace jc::test
