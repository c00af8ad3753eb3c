// The program on a user's console: the progress bar on a terminal, the
// statement trace named by a relative path, and what migration-status says
// once there is nothing left to migrate.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoProgram.h"
#include "support/RunProgram.h"

namespace jc::test {
namespace {

// Runs the program with its stderr on a terminal (a pseudo-terminal read
// here), stdin and stdout on /dev/null; returns what the terminal showed
// and the exit status.
ProgramResult RunOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  posix_spawn_file_actions_addclose(&actions, master);
  posix_spawn_file_actions_addclose(&actions, slave);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool overridden = false;
    for (const auto& x : extraEnv)
      if (entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1)) overridden = true;
    if (!overridden) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(slave);
  if (rc != 0) {
    close(master);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  // Read until the last writer has closed the terminal (EIO), so that the
  // program never waits on a full terminal buffer.
  ProgramResult result;
  char buf[8192];
  while (true) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      result.err.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(master);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

const std::vector<std::string> kEnglish = {"LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES="};
const std::vector<std::string> kKorean = {"LANG=ko_KR.UTF-8", "LC_ALL=", "LC_MESSAGES="};

// On a terminal the progress bar names the operation while the status line
// has no text of its own, and it is ended before the status line, which
// starts a line of its own (scripts and eyes look for "status: " there).
TEST(ProgramOnATerminal, TheBarIsLabelledAndEndedBeforeTheStatusLine) {
  DemoRoot root("terminal", 200, 31);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* label;
    bool status;  // the command ends with a status line
  } cases[] = {
      {{"cleanup", "--yes"}, kEnglish, "cleanup", true},
      {{"cleanup", "--yes"}, kKorean, "작업 테이블 지우기", true},
      // The audits write their status line only at the end, with their counts.
      {{"audit-dispensing", "--table", "PS_MAIN"}, kEnglish, "audit-dispensing PS_MAIN", true},
      {{"audit-dispensing", "--table", "INS_COMPOS"}, kKorean, "분업예외 복호화검증", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kProgram, "--root", root.dir.string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + " " + c.env[0]);
    const ProgramResult r = RunOnTerminal(argv, c.env);
    // The end of what the terminal showed: the last bar and what follows it.
    const std::string end = r.err.substr(r.err.size() > 400 ? r.err.size() - 400 : 0);
    EXPECT_EQ(r.status, 0) << end;
    // "[###   ] 40%  LABEL  12/30": the label between the percentage and the count.
    const std::size_t bar = r.err.find("%  " + std::string(c.label) + "  ");
    EXPECT_NE(bar, std::string::npos) << end;
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\n') << end;
    const std::size_t status = r.err.find("status: ");
    EXPECT_EQ(status != std::string::npos, c.status) << end;
    if (status != std::string::npos && bar != std::string::npos) {
      EXPECT_GT(status, bar);
      EXPECT_EQ(r.err[status - 1], '\n') << end;
    }
  }
}

// A relative trace file is where the user started the program, not in the
// crypto module's folder, which loading the module makes current.
TEST(ProgramTrace, ARelativeTracePathIsTakenFromTheFolderStartedIn) {
  DemoRoot root("trace", 50, 32);
  const fs::path started = TempFolder("trace_start");
  fs::create_directories(started);
  const auto r = RunProgram({kProgram, "--root", root.dir.string(), "sql", "SELECT COUNT(*) AS N FROM TV_BASE..CD_PERSON"},
                            {"JUMINCHECK_SQL_TRACE=trace.txt"}, started.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("warning: "), std::string::npos) << r.err;
  std::ifstream in(started / "trace.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("SELECT COUNT(*) AS N FROM TV_BASE..CD_PERSON\tOK\n"), std::string::npos) << text.str();
  EXPECT_FALSE(fs::exists(root.dir / "TELVARO/Dll/HIRAEncryption/trace.txt"));
  fs::remove_all(started);
}

// Without a mapping table, migration-status tells a migration not begun
// (plain numbers are left: build-mapping makes the mapping) from one that is
// complete: nothing plain left and no work table holding plain numbers.
TEST(ProgramMigrationStatus, WithoutAMappingTableItTellsNotBegunFromComplete) {
  const fs::path dir = TempFolder("complete");
  fs::create_directories(dir / "TELVARO/Dll/HIRAEncryption");
  fs::copy_file(JC_MODULE_PATH, dir / "TELVARO/Dll/HIRAEncryption/IndvInfmCrypto.so");
  std::ofstream(dir / "TELVARO/TELVARO.ini") << "[DATAPATH]\nPATH=sqlite:../store\n";
  ASSERT_EQ(RunProgram({kProgram, "create-store", (dir / "store").string()}).status, 0);
  const auto run = [&](std::vector<std::string> args, const std::vector<std::string>& env = kEnglish) {
    args.insert(args.begin(), {kProgram, "--root", dir.string()});
    return RunProgram(args, env);
  };
  ASSERT_EQ(run({"create-key"}).status, 0);
  const std::string complete = "status: migration complete: no plain numbers left, no work tables\n";
  struct Case {
    const char* what;
    std::string sql;  // run before the status; empty for none
    bool complete;
  } cases[] = {
      {"every number masked", "", true},
      {"a masked number and its value",
       "INSERT INTO TV_BASE..CD_PERSON(CUSCODE, SEQ, PANAME, INDATE, PANUM, TEMPNUM, CUSACT) "
       "VALUES('C1', '1', '김민수', '20240101', '9001011******', 'x01', '1')", true},
      {"a work table left", "CREATE TABLE TV_BASE..AAA(PANUM_1 NVARCHAR(20) NULL)", false},
      {"the work table dropped", "DROP TABLE TV_BASE..AAA", true},
      {"a plain number left",
       "INSERT INTO TV_BASE..CD_PERSON(CUSCODE, SEQ, PANAME, INDATE, PANUM, TEMPNUM, CUSACT) "
       "VALUES('C2', '1', '이영희', '20240101', '9001011234568', NULL, '1')", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.sql.empty()) {
      ASSERT_EQ(run({"sql", c.sql}).status, 0);
    }
    const auto r = run({"migration-status"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(complete) != std::string::npos, c.complete) << r.err;
    EXPECT_EQ(r.err.find("status: no mapping table TV_BASE..TEMP_MAPPING_BAK: ") != std::string::npos, !c.complete)
        << r.err;
    if (c.complete) {
      EXPECT_EQ(r.err.find("Invalid object name"), std::string::npos) << r.err;
      EXPECT_NE(run({"migration-status"}, kKorean).err.find("status: 암호화 완료: "), std::string::npos);
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace jc::test
