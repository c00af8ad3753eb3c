// `doctor` as a technician runs it on a demo root: a line per check, in
// Korean under a Korean locale, --tsv for scripts, exit status 0 without a
// failure; it reads only (the statement trace holds no write) and runs when
// start-up could not (the module missing).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/HostPath.h"
#include "db/Connection.h"
#include "db/SqliteStore.h"
#include "support/DemoProgram.h"

namespace jc::test {
namespace {

ProgramResult Doctor(const DemoRoot& root, std::vector<std::string> args, std::vector<std::string> env) {
  args.insert(args.begin(), {kProgram, "--root", root.dir.string(), "doctor"});
  return RunProgram(args, env);
}

TEST(DoctorProgram, HealthyRootIsOkEverywhereInKoreanAndInTsv) {
  DemoRoot root("doctor", 40, 5);
  const fs::path trace = root.dir / "trace.sql";
  const ProgramResult korean = Doctor(root, {}, {"LC_ALL=ko_KR.UTF-8", "JUMINCHECK_SQL_TRACE=" + trace.string()});
  EXPECT_EQ(korean.status, 0) << korean.out << korean.err;
  std::istringstream lines(korean.out);
  int checks = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("OK    ", 0), 0u) << line;
    ++checks;
  }
  EXPECT_EQ(checks, 15) << korean.out;
  EXPECT_NE(korean.out.find("시험값을 저장된 키로 암호화하고 다시 복호화함"), std::string::npos) << korean.out;
  EXPECT_NE(korean.err.find("status: 점검 끝: 실패 0, 주의 0, OK 15"), std::string::npos) << korean.err;

  // Reads only: the statements traced.
  std::ifstream in(trace);
  const std::regex writes(R"(^\s*(INSERT|UPDATE|DELETE|CREATE|DROP|ALTER)\b|\bINTO\b)", std::regex::icase);
  int statements = 0;
  for (std::string line; std::getline(in, line); ++statements) EXPECT_FALSE(std::regex_search(line, writes)) << line;
  EXPECT_GT(statements, 5);

  const ProgramResult tsv = Doctor(root, {"--tsv"}, {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(tsv.status, 0) << tsv.err;
  const auto rows = ParseTsv(tsv.out);
  ASSERT_EQ(rows.size(), 15u) << tsv.out;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], "OK");
    EXPECT_EQ(row[3], "");
  }
  EXPECT_EQ(rows[0][1], "ini.file");
  EXPECT_EQ(Doctor(root, {"--verbose"}, {}).status, 2);
}

TEST(DoctorProgram, RunsWhereStartUpStopsAndFailsWithWhatToDo) {
  DemoRoot root("doctor_module", 20, 6);
  fs::remove(root.dir / "TELVARO" / "Dll" / "HIRAEncryption" / (std::string("IndvInfmCrypto") + jc::SharedLibrarySuffix()));
  // Start-up ends a command that needs the module; doctor goes on.
  EXPECT_EQ(root.Run({"encrypt", "1"}).status, 1);
  const ProgramResult r = Doctor(root, {"--tsv"}, {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const auto rows = ParseTsv(r.out);
  std::map<std::string, std::string> status;
  for (const auto& row : rows) status[row.at(1)] = row.at(0);
  EXPECT_EQ(status["module.file"], "FAIL");
  EXPECT_EQ(status["module.load"], "WARN");
  EXPECT_EQ(status["store.integrity"], "OK");
  EXPECT_EQ(status["work.tables"], "OK");
}

TEST(DoctorProgram, LockHeldByAnotherProcessIsAWarningNotAFailure) {
  DemoRoot root("doctor_lock", 20, 7);
  db::TADOConnection other;
  other.ConnectionString = db::StoreConnectionString((root.dir / "store").string());
  other.Open();
  ASSERT_TRUE(other.backend().TryLockOperation());
  const ProgramResult r = Doctor(root, {}, {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("WARN  db.lock: an operation holds the lock: on "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("process " + std::to_string(::getpid())), std::string::npos) << r.out;
  other.backend().UnlockOperation();
}

}  // namespace
}  // namespace jc::test
