// Commands run in-process against a demo root: input they must refuse as
// wrong usage, settings that must not reach the connection string, and a
// store that can no longer be written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <streambuf>
#include <vector>

#include "app/Cli.h"
#include "app/ConsoleShell.h"
#include "common/CurrentDirectoryGuard.h"
#include "db/Connection.h"
#include "db/OperationLock.h"
#include "db/SqliteStore.h"
#include "demo/DemoRoot.h"
#include "support/FakeShell.h"
#include "support/FaultVfs.h"
#include "support/ScopedLanguage.h"

namespace jc::app {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out, err;
};

class CommandLineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("jc_cli_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    demo::DemoRootOptions o;
    o.dir = root_.string();
    o.modulePath = JC_MODULE_PATH;
    o.data.customers = 20;
    test::FakeShell shell;
    CurrentDirectoryGuard cwd;
    demo::MakeDemoRoot(o, shell);
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  // terminal: what is typed on the terminal the questions are asked on;
  // nullptr for none.
  static Result Run(const std::string& command, std::vector<std::string> args, const char* terminal = nullptr) {
    CliOptions options;
    options.root = root_.string();
    options.command = command;
    options.args = std::move(args);
    std::ostringstream out, err;
    std::istringstream typed(terminal ? terminal : "");
    Result r;
    r.status = RunCommand(options, out, err, terminal ? &typed : nullptr);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  static fs::path root_;
  CurrentDirectoryGuard cwd_;
  // The texts checked are the English ones, whatever the developer's locale.
  test::ScopedLanguage english_{"C"};
};
fs::path CommandLineTest::root_;

using test::ScopedLanguage;

TEST_F(CommandLineTest, AuditDatesMustExistAndBeInOrder) {
  struct Case {
    const char* from;
    const char* to;
    bool usage;
  } cases[] = {
      {"20240231", "20240301", true},   // no 31 February
      {"20230229", "20230301", true},   // 2023 is no leap year
      {"19000229", "19000301", true},   // nor is 1900
      {"20240431", "20240501", true},
      {"20240100", "20240131", true},
      {"00000101", "00000102", true},
      {"20240231", "20230101", true},   // the reported case: impossible and reversed
      {"20240102", "20240101", true},   // start after end
      {"20000229", "20240229", false},  // 2000 and 2024 are leap years
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    const Result r = Run("audit-customers", {"--from", c.from, "--to", c.to});
    if (c.usage) {
      EXPECT_EQ(r.status, kExitUsage);
      EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.status, kExitOk) << r.err;
    }
  }
}

TEST_F(CommandLineTest, AHostWithConnectionKeysInTheIniIsRefused) {
  // A second root whose INI names a missing store and then, through a ';',
  // the demo's own store.
  const fs::path other = root_.string() + "_ini";
  fs::remove_all(other);
  fs::create_directories(other / "TELVARO");
  fs::copy(root_ / "TELVARO/Dll", other / "TELVARO/Dll", fs::copy_options::recursive);
  std::ofstream(other / "TELVARO/TELVARO.ini")
      << "[DATAPATH]\nPATH=sqlite:/nowhere;Data Source=sqlite:" << (root_ / "store").string() << "\n";
  CliOptions options;
  options.root = other.string();
  options.command = "sql";
  options.args = {"SELECT COUNT(*) AS N FROM TV_BASE..CD_PERSON"};
  std::ostringstream out, err;
  EXPECT_EQ(RunCommand(options, out, err), kExitFailed);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("is not a host name"), std::string::npos) << err.str();
  fs::remove_all(other);
}

TEST_F(CommandLineTest, AReadOnlyStoreFileIsNamedAndTheCommandFails) {
  test::FaultVfs vfs;
  vfs.readOnly = {"/TV_BASE.db"};
  const Result read = Run("sql", {"SELECT COUNT(*) AS N FROM TV_BASE..CD_PERSON"});
  EXPECT_EQ(read.status, kExitOk) << read.out << read.err;
  const Result write = Run("sql", {"UPDATE TV_BASE..CD_PERSON SET SEQ = SEQ"});
  EXPECT_EQ(write.status, kExitFailed);
  EXPECT_EQ(write.out.rfind("FAILED: The store file '" + (root_ / "store" / "TV_BASE.db").string() + "' is read-only", 0),
            0u)
      << write.out << write.err;
}

// --technician opens the window in the technician's view; with a command it
// is wrong usage, not silently dropped.
TEST(CommandLineOptions, TechnicianIsAWindowOptionAndTakesNoCommand) {
  test::ScopedLanguage english("C");
  struct Case {
    std::vector<const char*> argv;
    bool proceeds;
    bool technician;
  } cases[] = {
      {{"jumincheck", "--technician"}, true, true},
      {{"jumincheck", "--root", "/r", "--technician"}, true, true},
      {{"jumincheck"}, true, false},
      {{"jumincheck", "--technician", "audit-customers"}, false, true},
  };
  for (Case& c : cases) {
    CliOptions options;
    std::ostringstream out, err;
    int exit = -1;
    const bool proceeds =
        ParseCommandLine(static_cast<int>(c.argv.size()), const_cast<char**>(c.argv.data()), options, out, err, exit);
    EXPECT_EQ(proceeds, c.proceeds) << c.argv.size();
    EXPECT_EQ(options.technician, c.technician) << c.argv.size();
    if (!c.proceeds) {
      EXPECT_EQ(exit, kExitUsage);
      EXPECT_NE(err.str().find("--technician"), std::string::npos) << err.str();
    }
  }
}

// Options a command does not take, and options given twice (the last would
// silently win), are wrong usage before anything runs.
TEST_F(CommandLineTest, UnknownAndRepeatedOptionsAreWrongUsage) {
  struct Case {
    const char* command;
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {"audit-customers", {"--year", "2023", "--year", "2024"}, "--year is given twice"},
      {"audit-customers", {"--from", "20230101", "--to", "20230201", "--to", "20230301"}, "--to is given twice"},
      {"audit-dispensing", {"--table", "PS_MAIN", "--table", "INS_COMPOS"}, "--table is given twice"},
      {"audit-dispensing", {"--table", "PS_MAIN", "--restore", "--restore"}, "--restore is given twice"},
      {"encrypt-tables", {"--yes", "--yes"}, "--yes is given twice"},
      {"migration-status", {"--check-values", "--check-values"}, "--check-values is given twice"},
      {"migration-status", {"--checkvalues"}, "unknown option '--checkvalues'"},
      {"build-mapping", {"--yes"}, "unknown option '--yes'"},
      {"report-normal", {"--root", "elsewhere"}, "unknown option '--root'"},
      {"demo", {"demo-dir", "--seed", "1", "--seed", "2"}, "--seed is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Result r = Run(c.command, c.args);
    EXPECT_EQ(r.status, kExitUsage) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: jumincheck [--root DIR] " + std::string(c.command)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists("demo-dir"));
}

// Before the command: --root and --help only. An option the program does not
// know is wrong usage, whether a command follows or not; Qt's single-dash
// options still pass to the window when no command follows.
TEST(CommandLineParse, OptionsBeforeTheCommand) {
  test::ScopedLanguage english("C");
  struct Case {
    std::vector<std::string> argv;
    bool goesOn;
    const char* command;
    const char* why;
  } cases[] = {
      {{"--root", "d1", "--yes", "encrypt-tables"}, false, "", "unknown option '--yes'"},
      {{"--roots", "d1"}, false, "", "unknown option '--roots'"},
      {{"--roots"}, false, "", "unknown option '--roots'"},
      {{"-platform", "offscreen", "sql", "SELECT 1"}, false, "", "unknown option '-platform'"},
      {{"--root", "a", "--root", "b", "sql", "SELECT 1"}, false, "", "--root is given twice"},
      {{"--root", "d1", "no-such"}, false, "", "unknown command 'no-such'"},
      {{"-platform", "offscreen"}, true, "", ""},
      {{"--root=d1", "migration-status", "--check-values"}, true, "migration-status", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"jumincheck"};
    words.insert(words.end(), c.argv.begin(), c.argv.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    SCOPED_TRACE(words[1]);
    CliOptions options;
    std::ostringstream out, err;
    int exitCode = -1;
    const bool goesOn = ParseCommandLine(static_cast<int>(words.size()), argv.data(), options, out, err, exitCode);
    EXPECT_EQ(goesOn, c.goesOn) << err.str();
    if (c.goesOn) {
      EXPECT_EQ(options.command, c.command);
    } else {
      EXPECT_EQ(exitCode, kExitUsage);
      EXPECT_NE(err.str().find(c.why), std::string::npos) << err.str();
    }
  }
}

// Without a display (and no platform that needs none) the window cannot open:
// the program says so instead of letting Qt abort.
TEST(CommandLineParse, TheWindowNeedsADisplayOrAPlatformThatNeedsNone) {
  struct Env {
    const char* name;
    const char* saved;
  } vars[] = {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}};
  std::vector<std::string> saved;
  for (auto& v : vars) saved.push_back(std::getenv(v.name) ? std::getenv(v.name) : "\x01");
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
    bool platformArg;
    bool opens;
  } cases[] = {
      {"", "", "", false, false},       {":99", "", "", false, true},
      {"", "wayland-0", "", false, true}, {"", "", "offscreen", false, true},
      {"", "", "xcb", false, false},    {"", "", "", true, true},
  };
  for (const Case& c : cases) {
    setenv("DISPLAY", c.display, 1);
    setenv("WAYLAND_DISPLAY", c.wayland, 1);
    setenv("QT_QPA_PLATFORM", c.platform, 1);
    std::string program = "jumincheck", flag = "-platform", value = "offscreen";
    std::vector<char*> argv = {program.data()};
    if (c.platformArg) {
      argv.push_back(flag.data());
      argv.push_back(value.data());
    }
    argv.push_back(nullptr);
    EXPECT_EQ(WindowCanOpen(static_cast<int>(argv.size()) - 1, argv.data()), c.opens)
        << c.display << "|" << c.wayland << "|" << c.platform << "|" << c.platformArg;
  }
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i] == "\x01") unsetenv(vars[i].name);
    else setenv(vars[i].name, saved[i].c_str(), 1);
  }
}

// The help follows the locale: Korean under a Korean one, English otherwise,
// every command listed either way.
TEST(CommandLineParse, TheHelpFollowsTheLocale) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::string> saved;
  for (const char* n : names) saved.push_back(std::getenv(n) ? std::getenv(n) : "\x01");
  struct Case {
    const char* lcAll;
    const char* lang;
    bool korean;
  } cases[] = {{"", "ko_KR.UTF-8", true}, {"", "C.UTF-8", false}, {"en_US.UTF-8", "ko_KR.UTF-8", false},
               {"ko_KR.UTF-8", "C", true}, {"", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll) + "|" + c.lang);
    setenv("LC_ALL", c.lcAll, 1);
    unsetenv("LC_MESSAGES");
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(KoreanMessages(), c.korean);
    std::ostringstream out;
    PrintUsage(out);
    EXPECT_EQ(out.str().rfind(c.korean ? "사용법: jumincheck" : "usage: jumincheck", 0), 0u) << out.str();
    for (const char* command : {"encrypt-tables [--yes]", "cleanup [--yes]", "migration-status [--check-values]"})
      EXPECT_NE(out.str().find(command), std::string::npos) << command;
    EXPECT_EQ(out.str().find("되돌릴 수 없음") != std::string::npos, c.korean);
    // The Korean help names the operations by the window buttons' captions.
    for (const char* caption : {"고객 복호화검증", "조제내역 복호화검증", "분업예외 복호화검증", "주민번호 복구",
                                "정상데이터 확인", "매핑테이블 만들기", "검증 시작", "암호화진행", "되돌리기",
                                "작업 테이블 지우기"})
      EXPECT_EQ(out.str().find(caption) != std::string::npos, c.korean) << caption;
  }
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i] == "\x01") unsetenv(names[i]);
    else setenv(names[i], saved[i].c_str(), 1);
  }
}

// A report refused by the operation lock prints the refusal only: no grid
// and no status line of counts it never made.
TEST_F(CommandLineTest, AReportRefusedByTheLockPrintsOnlyTheRefusal) {
  const int fd = ::open((root_ / "store").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  // The report, and a step that prints its status line: neither prints a
  // status it never reached.
  const Result r = Run("report-normal", {});
  const Result build = Run("build-mapping", {});
  ::flock(fd, LOCK_UN);
  ::close(fd);
  EXPECT_EQ(r.status, kExitFailed);
  EXPECT_NE(r.err.find("error: 다른 프로그램(인스턴스)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("status:"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(build.status, kExitFailed);
  EXPECT_NE(build.err.find("error: 다른 프로그램(인스턴스)"), std::string::npos) << build.err;
  EXPECT_EQ(build.err.find("status:"), std::string::npos) << build.err;
}

// What the command prints on stdout; the first write (the audit's grid,
// printed once the audit has ended and before the restore begins) runs a
// hook first: what another instance does at that moment.
class WatchedOutput : public std::streambuf {
 public:
  explicit WatchedOutput(std::function<void()> onFirstWrite) : onFirstWrite_(std::move(onFirstWrite)) {}
  std::string text;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    Written();
    text += traits_type::to_char_type(c);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Written();
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  void Written() {
    if (!onFirstWrite_) return;
    auto hook = std::move(onFirstWrite_);
    onFirstWrite_ = nullptr;
    hook();
  }
  std::function<void()> onFirstWrite_;
};

// The restore after a dispensing audit changes records: it is asked on a
// terminal, answered by --yes without one, and refused before the audit when
// there is neither. From the audit to the end of the restore the operation
// lock stays held: another instance's session cannot take it in between, so
// it cannot change the listed records before the restore writes them.
TEST_F(CommandLineTest, TheRestoreAfterADispensingAuditConfirmsLikeEveryWriter) {
  // A second session on the store, as another instance has.
  db::TADOConnection other;
  other.ConnectionString = db::StoreConnectionString((root_ / "store").string());
  other.Open();
  const auto encrypt = [](const std::string& text) {
    const Result r = Run("encrypt", {text});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    return r.out.substr(0, r.out.find('\n'));
  };
  const std::string sound = encrypt("8001011234567"), bad = encrypt("8001011******");
  other.backend().Execute(
      "INSERT INTO TV_BASE..CD_PERSON(CUSCODE, SEQ, PANAME, INDATE, PANUM, TEMPNUM, CUSACT) "
      "VALUES('9900101', '1', '복구대상', '19990101', '8001011******', '" + sound + "', '1')");
  const auto seed = [&] {
    other.backend().Execute("DELETE FROM TV_PRES..PS_MAIN WHERE CUSCODE = '9900101'");
    for (const std::string serial : {"Q000000001", "Q000000002"})
      other.backend().Execute("INSERT INTO TV_PRES..PS_MAIN(PRESERIAL, CUSCODE, PANAME, INDATE, PANUM, TEMPNUM) "
                              "VALUES('" + serial + "', '9900101', '복구대상', '19990101', '8001011******', '" +
                              bad + "')");
  };
  const auto values = [&] {
    std::vector<std::string> v;
    for (const auto& row :
         other.backend().Query("SELECT TEMPNUM FROM TV_PRES..PS_MAIN WHERE CUSCODE = '9900101' ORDER BY PRESERIAL").rows)
      v.push_back(row[0].value_or("NULL"));
    return v;
  };
  const std::vector<std::string> audit = {"--table", "PS_MAIN", "--from", "19990101", "--to", "19990101"};
  const std::string prompt = "계속하려면 yes, y 또는 예를 입력하십시오: ";

  enum Outcome { kRefused, kRestored, kDeclined, kUsage };
  struct Case {
    std::vector<std::string> options;
    bool terminal;
    const char* typed;
    Outcome outcome;
  } cases[] = {
      {{"--restore"}, false, "", kRefused},
      {{"--restore", "--yes"}, false, "", kRestored},
      {{"--restore"}, true, "y\n", kRestored},
      {{"--restore"}, true, "예\n", kRestored},
      {{"--restore"}, true, "yes\n", kRestored},
      {{"--restore"}, true, "no\n", kDeclined},
      {{"--restore"}, true, "\n", kDeclined},
      {{"--restore"}, true, "", kDeclined},  // end of input
      {{"--yes"}, false, "", kUsage},
      {{"--yes"}, true, "y\n", kUsage},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& o : c.options) trace += o + " ";
    SCOPED_TRACE(trace + (c.terminal ? "terminal '" + std::string(c.typed) + "'" : "no terminal"));
    seed();
    bool auditEnded = false, otherTookTheLock = false;
    WatchedOutput watched([&] {
      auditEnded = true;
      try {
        db::OperationLock lock(&other);
        otherTookTheLock = true;
      } catch (const db::DbError& e) {
        EXPECT_EQ(std::string(e.what()), db::kOperationLockBusy);
      }
    });
    std::ostream out(&watched);
    std::ostringstream err;
    std::istringstream terminal(c.typed);
    CliOptions options;
    options.root = root_.string();
    options.command = "audit-dispensing";
    options.args = audit;
    options.args.insert(options.args.end(), c.options.begin(), c.options.end());
    const int status = RunCommand(options, out, err, c.terminal ? &terminal : nullptr);
    const std::string& printed = watched.text;
    const std::string said = err.str();

    const bool restored = c.outcome == kRestored;
    EXPECT_EQ(values(), std::vector<std::string>(2, restored ? sound : bad));
    EXPECT_EQ(said.find("confirm: yes (--yes)") != std::string::npos,
              restored && std::find(c.options.begin(), c.options.end(), "--yes") != c.options.end())
        << said;
    switch (c.outcome) {
      case kRefused:
      case kUsage:
        EXPECT_EQ(status, kExitUsage) << said;
        EXPECT_NE(said.find(c.outcome == kRefused ? "give --yes" : "goes with --restore"), std::string::npos) << said;
        EXPECT_NE(said.find("usage:"), std::string::npos) << said;
        EXPECT_EQ(printed, "");  // refused before the audit
        EXPECT_EQ(said.find(prompt), std::string::npos) << said;
        break;
      case kRestored:
        EXPECT_EQ(status, kExitOk) << said;
        EXPECT_NE(printed.find("\n\n일련번호\t고객코드\nQ000000001\t9900101\nQ000000002\t9900101\n"),
                  std::string::npos)
            << printed;
        break;
      case kDeclined:
        EXPECT_EQ(status, kExitFailed) << said;
        EXPECT_NE(said.find("nothing was changed"), std::string::npos) << said;
        EXPECT_NE(printed.find("Q000000001\t"), std::string::npos) << printed;              // the audit listed it
        EXPECT_EQ(printed.find("Q000000001\t9900101\n"), std::string::npos) << printed;  // nothing restored
        break;
    }
    if (c.outcome != kRefused && c.outcome != kUsage) {
      EXPECT_TRUE(auditEnded);
      EXPECT_FALSE(otherTookTheLock) << "another session took the operation lock between the audit and the restore";
    }
    if (c.terminal && c.outcome != kUsage) {
      // The question, whole, then the prompt in its language.
      const std::size_t question = said.find("confirm: "), asked = said.find(prompt);
      ASSERT_NE(asked, std::string::npos) << said;
      EXPECT_LT(question, asked) << said;
      EXPECT_EQ(said.find("confirm: ", asked), said.find("confirm: no", asked)) << said;
    }
  }
  // Once the command has ended, the other session takes the lock.
  EXPECT_NO_THROW(db::OperationLock lock(&other));
  other.backend().Execute("DELETE FROM TV_PRES..PS_MAIN WHERE CUSCODE = '9900101'");
  other.backend().Execute("DELETE FROM TV_BASE..CD_PERSON WHERE CUSCODE = '9900101'");
}

// migration-status goes on past a table it cannot count, and names it.
TEST_F(CommandLineTest, MigrationStatusReportsATableLackingAColumnAsUnreadable) {
  ASSERT_EQ(Run("sql", {"DROP TABLE TV_PRES..CD_MONITOR"}).status, kExitOk);
  ASSERT_EQ(Run("sql", {"CREATE TABLE TV_PRES..CD_MONITOR(PANUM NVARCHAR(20) NULL)"}).status, kExitOk);
  const Result r = Run("migration-status", {});
  EXPECT_EQ(r.status, kExitFailed) << r.err;
  EXPECT_NE(r.out.find("TV_PRES..CD_MONITOR\tPANUM\tTEMPNUM\tunreadable"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("TV_PRES..QORA_DATAINFO\tPREGNO"), std::string::npos) << r.out;  // the last table
  EXPECT_NE(r.err.find("warning: TV_PRES..CD_MONITOR.PANUM / TEMPNUM is unreadable ("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("TEMPNUM"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("status: no mapping table"), std::string::npos) << r.err;
}

// Under a Korean locale every text the command line writes of its own is
// Korean: usage errors and their usage lines, prompts and what a No
// answers, error and summary lines; English otherwise, as scripts and these
// tests have read it. The prefixes scripts parse ("status: ", "error: ",
// "confirm: ") stay in both.
TEST_F(CommandLineTest, TheCommandLinesOwnTextsFollowTheLocale) {
  using Texts = std::function<std::string()>;
  const auto err = [](const char* command, std::vector<std::string> args, const char* terminal = nullptr) -> Texts {
    return [=] { return Run(command, args, terminal).err; };
  };
  const auto parse = [](const std::vector<std::string>& args) -> Texts {
    return [=] {
      std::vector<std::string> words = {"jumincheck"};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      CliOptions options;
      std::ostringstream out, err;
      int exitCode = -1;
      ParseCommandLine(static_cast<int>(words.size()), argv.data(), options, out, err, exitCode);
      return err.str();
    };
  };
  const auto confirm = [](bool terminal) -> Texts {
    return [=] {
      std::ostringstream err;
      std::istringstream typed("no\n");
      ConsoleShell shell(err, ConsoleShell::Progress::None);
      if (terminal) shell.SetTerminal(&typed);
      shell.Confirm("복원하시겠습니까?");
      return err.str();
    };
  };
  struct Case {
    const char* what;
    Texts run;
    std::vector<std::string> english, korean;
  } cases[] = {
      {"an option a command does not take", err("migration-status", {"--checkvalues"}),
       {"jumincheck: unknown option '--checkvalues'\nusage: jumincheck [--root DIR] migration-status"},
       {"jumincheck: 알 수 없는 옵션 '--checkvalues'\n사용법: jumincheck [--root DIR] migration-status"}},
      {"an option given twice", err("encrypt-tables", {"--yes", "--yes"}),
       {"--yes is given twice"}, {"--yes 옵션이 두 번 주어졌습니다"}},
      {"--root without its folder", parse({"--root"}), {"--root needs a folder (see --help)"},
       {"--root 다음에 폴더를 주십시오 (--help 참고)"}},
      {"an unknown command", parse({"no-such"}), {"unknown command 'no-such' (see --help)"},
       {"알 수 없는 명령 'no-such' (--help 참고)"}},
      {"a date that does not exist", err("audit-customers", {"--from", "20230229", "--to", "20230301"}),
       {"--from takes a date YYYYMMDD that exists"}, {"--from 다음에는 달력에 있는 날짜"}},
      {"a writer without a terminal or --yes", err("undo", {"some-id"}),
       {"the undo changes stored values: without a terminal to confirm on, give --yes"},
       {"되돌리기는 저장된 값을 바꿉니다: 확인할 터미널이 없으니 --yes를 주십시오"}},
      {"the prompt of cleanup and its No", err("cleanup", {}, "n\n"),
       {"cleanup drops these tables for good", "Type yes (or y) to go on: ", "not confirmed; nothing was dropped"},
       {"다음 테이블을 영구히 지웁니다", "계속하려면 yes, y 또는 예를 입력하십시오: ", "아무것도 지우지 않았습니다"}},
      {"a question answered No on a terminal", confirm(true),
       {"confirm: no; nothing was changed"}, {"confirm: 아니요; 아무것도 바꾸지 않았습니다"}},
      {"a question without a terminal", confirm(false),
       {"confirm: no (no terminal to ask on; give --yes); nothing was changed"},
       {"confirm: 아니요 (물어볼 터미널이 없음; --yes를 주십시오)"}},
      {"a step run before the one it needs", err("verify-mapping", {}),
       {"error: there is no mapping table TV_BASE..TEMP_MAPPING_BAK yet", "run build-mapping first"},
       {"error: 아직 매핑 테이블 TV_BASE..TEMP_MAPPING_BAK이(가) 없습니다: 먼저 build-mapping 명령(창에서는 [매핑테이블 "
        "만들기])을"}},
      {"the status's own summary", err("migration-status", {}),
       {"status: no mapping table TV_BASE..TEMP_MAPPING_BAK: nothing would be masked; build-mapping makes it"},
       {"status: 매핑 테이블 TV_BASE..TEMP_MAPPING_BAK이(가) 없습니다: 마스킹될 번호가 없습니다"}},
  };
  for (const Case& c : cases) {
    for (const bool korean : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (korean ? " (ko_KR.UTF-8)" : " (C)"));
      ScopedLanguage language(korean ? "ko_KR.UTF-8" : "C");
      const std::string text = c.run();
      for (const std::string& expected : korean ? c.korean : c.english)
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
      for (const std::string& other : korean ? c.english : c.korean)
        EXPECT_EQ(text.find(other), std::string::npos) << other << "\n" << text;
    }
  }
}

// A crypto module that is not where the root says: the command names the
// file looked for and the root, and fails before the audit, printing no
// grid and no empty status line. Checking the values needs the module too;
// counting them does not.
TEST_F(CommandLineTest, AMissingCryptoModuleIsNamedAndNothingIsPrinted) {
  const fs::path other = root_.string() + "_nomodule";
  fs::remove_all(other);
  fs::create_directories(other / "TELVARO/Dll/HIRAEncryption");
  std::ofstream(other / "TELVARO/TELVARO.ini") << "[DATAPATH]\nPATH=sqlite:" << (root_ / "store").string() << "\n";
  const std::string module = (other / "TELVARO/Dll/HIRAEncryption/IndvInfmCrypto.so").string();
  struct Case {
    std::vector<std::string> command;
    bool needsModule;
  } cases[] = {
      {{"audit-customers"}, true},
      {{"audit-dispensing", "--table", "PS_MAIN"}, true},
      {{"migration-status", "--check-values"}, true},
      {{"migration-status"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0] + " " + std::to_string(c.command.size()));
    CliOptions options;
    options.root = other.string();
    options.command = c.command[0];
    options.args.assign(c.command.begin() + 1, c.command.end());
    std::ostringstream out, err;
    const int status = RunCommand(options, out, err, nullptr);
    const std::string named = "error: no crypto module at " + module + ". The folder standing for C:\\ is " +
                              other.string() + "; give the right one with --root DIR";
    if (!c.needsModule) {
      EXPECT_EQ(err.str().find(named), std::string::npos) << err.str();
      EXPECT_NE(out.str(), "");
      continue;
    }
    EXPECT_EQ(status, kExitFailed) << err.str();
    EXPECT_NE(err.str().find(named), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("status:"), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
  }
  fs::remove_all(other);
}

}  // namespace
}  // namespace jc::app

namespace jc::app {
namespace {

// Every command answers --help with its usage on stdout and does nothing
// else; a year outside the list says which years it holds.
TEST_F(CommandLineTest, EveryCommandTakesHelpAndAWrongYearNamesTheList) {
  for (const char* command : {"audit-customers", "history", "repair", "audit-dispensing", "encrypt-tables", "cleanup",
                              "journal", "undo", "demo", "create-key", "migration-status"}) {
    SCOPED_TRACE(command);
    const Result r = Run(command, {"--help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(std::string("usage: jumincheck [--root DIR] ") + command, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  const Result year = Run("audit-customers", {"--year", "1999"});
  EXPECT_EQ(year.status, 2);
  EXPECT_NE(year.err.find("year 1999 is not in the tax-year list (2000.."), std::string::npos) << year.err;
}

}  // namespace
}  // namespace jc::app

namespace jc::app {
namespace {

// Refusals said in the operator's language: a demo over an existing root,
// a data key where the key table holds one.
TEST_F(CommandLineTest, RefusalsOfDemoAndCreateKeyAreKoreanUnderKorean) {
  test::ScopedLanguage korean("ko_KR.UTF-8");
  const Result demo = Run("demo", {root_.string(), "--module", JC_MODULE_PATH});
  EXPECT_EQ(demo.status, 1);
  EXPECT_NE(demo.err.find("이(가) 이미 있습니다: 데모 루트는 데모 루트가 없는 폴더에만 만듭니다"), std::string::npos) << demo.err;
  EXPECT_EQ(demo.err.find("already exists"), std::string::npos) << demo.err;
  const Result key = Run("create-key", {});
  EXPECT_EQ(key.status, 1);
  EXPECT_NE(key.err.find("키 테이블에 이미 버전 01의 키가 있습니다"), std::string::npos) << key.err;
  EXPECT_EQ(key.err.find("already holds"), std::string::npos) << key.err;
  // A new root's time, in tenths of a second.
  const fs::path fresh = root_.string() + "_fresh";
  fs::remove_all(fresh);
  const Result made = Run("demo", {fresh.string(), "--customers", "5", "--module", JC_MODULE_PATH});
  fs::remove_all(fresh);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(std::regex_search(made.err, std::regex(", [0-9]+\\.[0-9]초\n$"))) << made.err;
}

}  // namespace
}  // namespace jc::app
