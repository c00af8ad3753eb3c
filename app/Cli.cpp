/*
 * Runs the program's command-line side: it parses the arguments, looks the command up in a fixed
 * table and runs that command's handler headless against the same form the window uses. Messages
 * are in English or Korean, depending on the locale. ParseCommandLine fills CliOptions with an
 * absolute root, the command and its arguments. RunCommand answers per-command --help, checks
 * option names against the command's spec, builds a CommandContext and calls the handler, turning
 * exceptions it did not catch into exit statuses. A handler calls StartUp once, drives the form's
 * events, prints grids and ends through Status and Finish, which fold a shown error box or Ctrl+C
 * into the status.
 */
#include "app/Cli.h"

#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "app/Commands.h"
#include "app/ProgramConsole.h"
#include "app/ConsoleShell.h"
#include "app/TForm1.h"
#include "common/HostPath.h"
#include "crypto/CryptoUnit.h"
#include "db/EmbeddedStore.h"

namespace jc::app {

namespace {

// One entry of the command table: the name is matched exactly against the first non-option
// argument, usage and help feed both help texts, and run is the handler RunCommand calls with the
// context.
struct CommandSpec {
  const char* name;
  const char* usage;
  const char* help;
  int (*run)(CommandContext&);
  // The options the command takes, blank-separated; any other argument
  // that looks like an option is wrong usage.
  const char* options = "";
  // Whether the command cannot do its work without the crypto module: it
  // then ends at start-up, naming the file looked for, when none was loaded.
  bool needsModule = false;
};

// The order here is the order both help texts list the commands in; an options string is a
// blank-separated list that TakesOption matches whole names against.
const CommandSpec kCommands[] = {
    {"create-store", "create-store FOLDER", "make an empty embedded store with the pharmacy schema",
     &CmdCreateStore},
    {"sql", "sql STATEMENT", "run one statement on the configured connection and print the result",
     &CmdSql},
    {"encrypt", "encrypt TEXT", "print the stored encrypted value of TEXT", &CmdEncrypt, "", true},
    {"decrypt", "decrypt VALUE", "print the plain text of a stored encrypted VALUE", &CmdDecrypt, "", true},
    {"create-key", "create-key", "write a fresh data key of version \"01\" into the key table",
     &CmdCreateKey},
    {"audit-customers", "audit-customers [--year YYYY | --from YYYYMMDD --to YYYYMMDD]",
     "run the customer decryption audit and print Grid_Main", &CmdAuditCustomers,
     "--year --from --to", true},
    {"history", "history CUSCODE", "show the history of a customer code and print Grid_Sub",
     &CmdHistory, "", true},
    {"repair", "repair CUSCODE ROW [--yes]",
     "copy the stored value of history row ROW into the customer's records", &CmdRepair, "--yes", true},
    {"audit-dispensing",
     "audit-dispensing --table PS_MAIN|INS_COMPOS [--from YYYYMMDD --to YYYYMMDD] [--restore [--yes]]",
     "run a dispensing-record audit and print Grid_Main and Grid_Sub; with --restore, restore "
     "the listed records from their customers and print those restored (asks on a terminal; "
     "--yes without one)",
     &CmdAuditDispensing, "--table --from --to --restore --yes", true},
    {"report-normal", "report-normal",
     "list the masked customer records whose values decrypt to a full number, print Grid_Main "
     "and save them to TV_BASE..AAA",
     &CmdReportNormal, "", true},
    {"build-mapping", "build-mapping", "build the mapping table TV_BASE..TEMP_MAPPING_BAK",
     &CmdBuildMapping, "", true},
    {"verify-mapping", "verify-mapping",
     "verify every mapping entry and print the failing ones; status 1 when any failed",
     &CmdVerifyMapping, "", true},
    {"encrypt-tables", "encrypt-tables [--yes]",
     "verify the mapping, then mask the mapped numbers of the 23 tables (cannot be undone)",
     &CmdEncryptTables, "--yes", true},
    {"migration-status", "migration-status [--check-values]",
     "count plain, mapped and masked numbers per table (reads only)", &CmdMigrationStatus,
     "--check-values"},
    {"cleanup", "cleanup [--yes]",
     "drop the mapping tables and TV_BASE..AAA, which hold plain numbers, once nothing is left to "
     "mask; asks for yes on a terminal, needs --yes without one",
     &CmdCleanup, "--yes"},
    {"journal", "journal [--last N | ID]",
     "list the last N journaled operations (default 20), or the records of operation ID with their "
     "values before and after and whether each still holds the value written",
     &CmdJournal, "--last"},
    {"undo", "undo ID [--yes]",
     "put back the values operation ID replaced, where the record still holds the value written "
     "(asks on a terminal; --yes without one)",
     &CmdUndo, "--yes"},
    {"demo", "demo DIR [--customers N] [--seed S] [--module FILE]",
     "make a demo root in DIR with a store full of synthetic pharmacy data (seeded with wrong "
     "values for the audits to find); --module FILE copies that crypto module instead of the one "
     "built beside the program",
     &CmdDemo,
     "--customers --seed --module"},
    {"doctor", "doctor [--tsv]",
     "check, reading only, everything the tool depends on: the INI file, the crypto module (its bitness, its "
     "entry points, the key table, a round trip), the database (driver, instance lookup, connection, login, "
     "collations and Hangul, the server's session options, the round trip, permissions), the operation lock, the "
     "journal, the work tables, the migration and the temporary folder; a line per check with what to do; "
     "status 1 when any check failed; --tsv: status, key, found, to do per line for scripts",
     &CmdDoctor, "--tsv"},
};

// Linear, case-sensitive search by exact name; nullptr for an unknown name, which ParseCommandLine
// and RunCommand report as wrong usage (status 2).
const CommandSpec* FindCommand(const std::string& name) {
  for (const auto& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// Each command in Korean: the name of its operation (the window button's
// caption where the window has one), which also labels its progress bar, and
// its help.
struct KoreanCommand {
  const char* name;
  const char* operation;
  const char* help;
};
// Entries are found by name, not by position, so a command missing here falls back to its English
// help and to its own name as the progress label.
const KoreanCommand kKorean[] = {
    {"create-store", "저장소 만들기", "약국 스키마로 빈 내장 저장소를 만듭니다"},
    {"sql", "SQL 실행", "설정된 연결에서 문장 하나를 실행하고 결과를 출력합니다"},
    {"encrypt", "암호화", "TEXT의 암호화 저장값을 출력합니다"},
    {"decrypt", "복호화", "암호화 저장값 VALUE의 평문을 출력합니다"},
    {"create-key", "데이터 키 만들기", "버전 \"01\"의 새 데이터 키를 키 테이블에 씁니다"},
    {"audit-customers", "고객 복호화검증", "고객 복호화검증을 실행하고 Grid_Main을 출력합니다"},
    {"history", "고객 이력", "고객코드의 이력을 보여주고 Grid_Sub를 출력합니다"},
    {"repair", "이력으로 복구",
     "이력 ROW행의 저장값을 그 고객의 같은 주민번호 레코드에 복사합니다 (변경 기록에 남아 undo로 되돌릴 수 "
     "있음; 묻고 나서, 터미널이 없으면 --yes)"},
    {"audit-dispensing", "조제 복호화검증",
     "조제내역 복호화검증(PS_MAIN) 또는 분업예외 복호화검증(INS_COMPOS)을 실행하고 Grid_Main과 Grid_Sub를 "
     "출력합니다; --restore이면 이어서 주민번호 복구로 목록의 레코드를 고객에게서 복원하고 복원한 것을 출력합니다 "
     "(터미널에서는 묻고, 터미널이 없으면 --yes가 필요합니다)"},
    {"report-normal", "정상데이터 확인",
     "정상데이터 확인: 정상 복호화되는 마스킹 고객 레코드를 출력하고 TV_BASE..AAA에 저장합니다"},
    {"build-mapping", "매핑테이블 만들기", "매핑테이블 만들기: 매핑 테이블 TV_BASE..TEMP_MAPPING_BAK을 만듭니다"},
    {"verify-mapping", "검증 시작",
     "검증 시작: 매핑 항목을 모두 검증하고 실패한 항목을 출력합니다; 실패가 있으면 상태 1"},
    {"encrypt-tables", "암호화진행",
     "암호화진행: 매핑을 검증한 뒤 23개 테이블의 매핑된 번호를 마스킹합니다 (되돌릴 수 없음)"},
    {"migration-status", "암호화 진행 상태", "테이블별 평문, 매핑, 마스킹 번호를 셉니다 (읽기만 함)"},
    {"cleanup", "작업 테이블 지우기",
     "작업 테이블 지우기: 평문 번호가 든 매핑 테이블과 TV_BASE..AAA를 지웁니다 (마스킹할 번호가 남으면 거부); "
     "터미널에서는 yes를 묻고, 터미널이 없으면 --yes가 필요합니다"},
    {"journal", "변경 기록",
     "변경 기록: 최근 작업 N개(기본 20), 또는 작업 ID가 바꾼 기록과 그 전후 값을 출력합니다"},
    {"undo", "되돌리기",
     "되돌리기: 작업 ID가 바꾼 값을 되돌립니다 (그 뒤에 바뀐 기록은 건너뜀); 터미널에서는 묻고, 터미널이 없으면 "
     "--yes가 필요합니다"},
    {"demo", "데모 만들기",
     "DIR에 합성 약국 데이터가 든 데모 루트를 만듭니다 (점검이 찾도록 잘못된 값을 일부러 넣음); --module FILE은 "
     "프로그램 옆에 만들어진 암호화 모듈 대신 그 모듈을 복사합니다"},
    {"doctor", "점검",
     "읽기만 하면서 프로그램이 기대는 모든 것을 점검합니다: INI 파일, 암호화 모듈(비트 수, 진입점, 키 테이블, "
     "암호화·복호화 왕복), 데이터베이스(드라이버, 인스턴스 찾기, 연결, 로그인, 데이터 정렬과 한글, 서버의 세션 "
     "옵션, 왕복 시간, 권한), 작업 잠금, 변경 기록, 작업 테이블, 암호화 진행 상태, 임시 폴더; 점검마다 한 줄과 할 "
     "일; 실패가 있으면 상태 1; --tsv: 스크립트용으로 줄마다 상태, 항목, 내용, 할 일"},
};

// Same lookup as FindCommand, over the Korean table; nullptr when the command has no Korean entry.
const KoreanCommand* FindKorean(const std::string& name) {
  for (const auto& k : kKorean)
    if (name == k.name) return &k;
  return nullptr;
}

}  // namespace

// The locale is read again on every call, so each message follows the environment as it is at that
// moment; the chosen text is copied into the returned string.
std::string Tr(std::string_view english, std::string_view korean) {
  return std::string(KoreanMessages() ? korean : english);
}

// Label for the progress bar: the Korean operation name under a Korean locale when the table has
// the command, else the command itself, e.g. "history" gives "고객 이력" with LANG=ko_KR.UTF-8 and
// "history" with LANG=C.
std::string OperationLabel(const std::string& command) {
  const KoreanCommand* k = FindKorean(command);
  return KoreanMessages() && k ? k->operation : command;
}

bool KoreanMessages() {
  // The first of these that is set decides, as for any program's messages.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // A prefix test: "ko_KR.UTF-8" gives true, "en_US.UTF-8" or "C" false; an empty value is
    // skipped, but a set non-Korean value ends the search, so LC_ALL=C with LANG=ko_KR gives
    // English.
    if (value && *value) return std::string(value).rfind("ko", 0) == 0;
  }
#ifdef _WIN32
  // Windows sets none of them: the user's display language decides.
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_KOREAN;
#else
  // Without any of the variables, a non-Windows build writes English.
  return false;
#endif
}

namespace {

// Environment variable naming the SQL trace file; a relative value is made absolute by
// AbsoluteTracePath.
constexpr const char* kTraceVariable = "JUMINCHECK_SQL_TRACE";
#ifdef _WIN32
constexpr const wchar_t* kTraceVariableW = L"JUMINCHECK_SQL_TRACE";
#endif

// Without a root folder the fixed paths stand as they are on Windows; on
// Linux "/" stands for "C:\".
bool NoDefaultRoot() { return AbsoluteRoot("").empty(); }
// Module file name with the platform's shared-library suffix, used here only in the help text's
// module path.
std::string ModuleFileName() { return std::string("IndvInfmCrypto") + SharedLibrarySuffix(); }

// Korean help: the same layout as PrintUsage, with each command's Korean help where kKorean has
// the name and its English help otherwise.
void PrintUsageKorean(std::ostream& out) {
  out << "사용법: jumincheck [--root DIR] [--technician | COMMAND ...]\n"
         "\n"
         "명령 없이 실행하면 창이 열립니다(--technician: 모든 컨트롤을 보여 주는 기술자 화면). --root DIR은 \"C:\\\"를 대신하는 폴더입니다\n"
         "(기본값: $JUMINCHECK_ROOT, 없으면 "
      << (NoDefaultRoot() ? "C:\\ 그대로" : "/") << "). INI 파일은 DIR/TELVARO/TELVARO.ini,\n"
      << "암호화 모듈은 DIR/TELVARO/Dll/HIRAEncryption/" << ModuleFileName() << "입니다.\n"
      << "\n"
         "명령:\n";
  for (const auto& c : kCommands) {
    const KoreanCommand* k = FindKorean(c.name);
    out << "  " << c.usage << "\n      " << (k ? k->help : c.help) << "\n";
  }
  out << "\n표는 stdout에 탭으로 구분된 줄로, 상자는 stderr에 \"message: \"와 \"error: \" 줄로,\n"
         "상태 줄은 \"status: \"로 출력됩니다. Ctrl+C는 다음 문장이나 묶음의 경계에서 작업을 멈춥니다.\n"
         "종료 상태: 0 완료, 1 오류 표시 또는 명령 실패, 2 잘못된 사용법, 130 Ctrl+C로 멈춤.\n";
}

}  // namespace

void PrintUsage(std::ostream& out) {
  if (KoreanMessages()) {
    PrintUsageKorean(out);
    return;
  }
  out << "usage: jumincheck [--root DIR] [--technician | COMMAND ...]\n"
         "\n"
         "Without a command the window opens; --technician opens it in the technician's\n"
         "view, which shows every control (the migration, the dispensing audits, the\n"
         "restore and the report). --root DIR names the folder that stands\n"
         "for \"C:\\\" (default: $JUMINCHECK_ROOT, else "
      << (NoDefaultRoot() ? "C:\\ itself" : "/") << "): the INI file is\n"
      << "DIR/TELVARO/TELVARO.ini and the crypto module\n"
         "DIR/TELVARO/Dll/HIRAEncryption/"
      << ModuleFileName() << ".\n"
      << "\n"
         "Commands:\n";
  // Two lines per command: the usage indented two blanks, the help indented six.
  for (const auto& c : kCommands) out << "  " << c.usage << "\n      " << c.help << "\n";
  out << "\nGrids print to stdout as tab-separated lines; boxes print to stderr as\n"
         "\"message: \" and \"error: \" lines, the status line as \"status: \".\n"
         "Ctrl+C stops the running operation at its next statement or batch boundary.\n"
         "Exit status: 0 done, 1 an error was shown or the command failed, 2 wrong usage,\n"
         "130 stopped by Ctrl+C.\n";
}

namespace {

// An argument shaped like an option: "--name" or "-x...", one word.
bool LooksLikeOption(const std::string& a) {
  // "--yes" and "-x" look like options; "-", "-5" and "--a b" do not. So a negative number, or a
  // value with blanks in it, passes as a plain argument and is never checked against the option
  // list.
  if (a.size() < 2 || a[0] != '-') return false;
  if (a[1] != '-' && !std::isalpha(static_cast<unsigned char>(a[1]))) return false;
  return a.find_first_of(" \t\n") == std::string::npos;
}

bool TakesOption(const CommandSpec& command, const std::string& option) {
  // Padding both the list and the candidate with blanks makes only whole names match: with "--from
  // --to", "--to" is found, while "--t" and "--tolerance" are not.
  const std::string list = std::string(" ") + command.options + " ";
  return list.find(" " + option + " ") != std::string::npos;
}

// What is wrong with the options of a command's arguments: one it does not
// take, or one given twice (the last would silently win); empty when none.
std::string OptionProblem(const CommandSpec& command, const std::vector<std::string>& args) {
  // Only option-shaped arguments are checked, so values such as dates or codes pass. A repeated
  // option is refused even when the command takes it, e.g. "--yes --yes".
  std::vector<std::string> seen;
  for (const std::string& a : args) {
    if (!LooksLikeOption(a)) continue;
    if (!TakesOption(command, a)) return Tr("unknown option '" + a + "'", "알 수 없는 옵션 '" + a + "'");
    for (const std::string& s : seen)
      if (s == a) return Tr(a + " is given twice", a + " 옵션이 두 번 주어졌습니다");
    seen.push_back(a);
  }
  return {};
}

// Returns false so ParseCommandLine can end with `return ReportUsageError(...)`, its false meaning
// "stop now" with exitCode set to 2.
bool ReportUsageError(std::ostream& err, int& exitCode, const std::string& why) {
  err << "jumincheck: " << why << Tr(" (see --help)", " (--help 참고)") << "\n";
  exitCode = kExitUsage;
  return false;
}

}  // namespace

void AbsoluteTracePath() {
  // The connection opens the trace file when it connects, which is after the
  // module loader has made the module's folder current: a relative path is
  // taken from the folder the program was started in, now, as the root is.
#ifdef _WIN32
  const wchar_t* value = _wgetenv(kTraceVariableW);
  // Unset or empty: nothing to fix. An absolute path is left as it is, and a failed conversion
  // leaves the variable unchanged.
  if (!value || !*value) return;
  // Example: "trace.sql" with the program started in /home/u becomes /home/u/trace.sql before the
  // module loader changes the current folder.
  const std::filesystem::path path(value);
  if (path.is_absolute()) return;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return;
  // The Windows branch reads and writes the wide-character environment, so a path with non-ASCII
  // characters keeps its characters.
  _wputenv((std::wstring(kTraceVariableW) + L"=" + absolute.wstring()).c_str());
#else
  const char* value = std::getenv(kTraceVariable);
  if (!value || !*value) return;
  const std::filesystem::path path(value);
  if (path.is_absolute()) return;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return;
  ::setenv(kTraceVariable, absolute.c_str(), 1);
#endif
}

bool ParseCommandLine(int argc, char** argv, CliOptions& options, std::ostream& out,
                      std::ostream& err, int& exitCode) {
  // Must come before anything loads the crypto module, which changes the current folder.
  AbsoluteTracePath();
  const std::string envRoot = ProgramEnvironment("JUMINCHECK_ROOT");
  // The environment's root is the default; a --root below replaces it.
  options.root = envRoot;
  bool rootGiven = false;
  int i = 1;
  // Only leading options are read here; the first argument that is not one of them ends the scan
  // and, unless it starts with '-', becomes the command.
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintUsage(out);
      exitCode = kExitOk;
      return false;
    }
    if (a == "--root" || a.rfind("--root=", 0) == 0) {
      // A second --root is refused even when it names the same folder.
      if (rootGiven) return ReportUsageError(err, exitCode, Tr("--root is given twice", "--root 옵션이 두 번 주어졌습니다"));
      rootGiven = true;
      if (a == "--root") {
        if (i + 1 >= argc)
          return ReportUsageError(err, exitCode, Tr("--root needs a folder", "--root 다음에 폴더를 주십시오"));
        options.root = argv[++i];
      } else {
        // Seven is the length of "--root=": "--root=/srv/x" gives "/srv/x".
        options.root = a.substr(7);
      }
      continue;
    }
    if (a == "--technician") {
      options.technician = true;
      continue;
    }
    if (a.rfind("-", 0) == 0) {
      // Qt's own options (-platform ...) pass through to the window, but
      // only when no command follows and they are Qt's single-dash form:
      // anything else is an option this program does not know.
      bool commandFollows = false;
      // Looks for a command name anywhere after the option: "-platform offscreen" alone opens the
      // window, while "-platform offscreen history X" is refused.
      for (int j = i + 1; j < argc; ++j)
        if (FindCommand(argv[j])) commandFollows = true;
      if (commandFollows || a.rfind("--", 0) == 0)
        return ReportUsageError(err, exitCode, Tr("unknown option '" + a + "'", "알 수 없는 옵션 '" + a + "'"));
      // i stays on the dash argument, so the test below takes no command, and the window gets the
      // remaining arguments.
      break;
    }
    break;
  }
  // A relative root names a folder below the current directory as it is
  // now; the module loader changes the current directory later.
  options.root = AbsoluteRoot(options.root);
  // Everything after the command, options included, goes to the command's arguments, to be checked
  // later by OptionProblem and by the handler.
  if (i < argc && argv[i][0] != '-') {
    options.command = argv[i++];
    for (; i < argc; ++i) options.args.emplace_back(argv[i]);
    if (!FindCommand(options.command))
      return ReportUsageError(err, exitCode,
                              Tr("unknown command '" + options.command + "'", "알 수 없는 명령 '" + options.command + "'"));
    // The technician's view is a window option, so combining it with a command is wrong usage.
    if (options.technician)
      return ReportUsageError(err, exitCode,
                              Tr("--technician opens the window in the technician's view; it takes no command",
                                 "--technician은 창을 기술자 화면으로 엽니다; 명령과 함께 쓸 수 없습니다"));
  }
  return true;
}

void PrintTsvRow(const std::vector<std::string>& cells, std::ostream& out) {
  // Cells are joined by one tab each, with no quoting; replacing tabs and line breaks with blanks
  // keeps exactly one field per cell, e.g. {"a\tb","c"} prints "a b\tc". An empty vector prints a
  // bare line break.
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (c) out << '\t';
    for (char ch : cells[c]) out << (ch == '\t' || ch == '\n' || ch == '\r' ? ' ' : ch);
  }
  out << '\n';
}

void PrintGrid(const ui::ResultGrid& grid, std::ostream& out) {
  // One vector sized to the column count is reused for every row; Cell takes the column first, and
  // row 0, the header, is printed first.
  std::vector<std::string> cells(static_cast<std::size_t>(grid.ColCount()));
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) cells[static_cast<std::size_t>(c)] = grid.Cell(c, r);
    PrintTsvRow(cells, out);
  }
}

// Progress mode: None when err is not std::cerr (a caller's own stream), a bar when stderr is a
// terminal, else lines. The form is not made here; StartUp makes it.
CommandContext::CommandContext(const CliOptions& o, std::ostream& out_, std::ostream& err_,
                               std::istream* terminal)
    : options(o), args(o.args), out(out_), err(err_),
      shell(err_, &err_ != &std::cerr         ? ConsoleShell::Progress::None
                  : isatty(STDERR_FILENO) != 0 ? ConsoleShell::Progress::Bar
                                               : ConsoleShell::Progress::Lines),
      paths(o.root) {
  shell.SetTerminal(terminal);
  shell.SetLabel(OperationLabel(o.command));
}

CommandContext::~CommandContext() {
  // form is set only by StartUp, so a command that ended at argument checking has no form to
  // close.
  if (form) form->FormClose();
}

// The order matters: the gauge and status caption are watched before FormCreate runs, so its
// progress and status reach stderr. A start-up error box returns false. An INI file naming an
// embedded store in a build without one throws UsageError, which RunCommand turns into status 2.
bool CommandContext::StartUp() {
  form = std::make_unique<TForm1>(shell, paths);
  if (!db::EmbeddedStoreBuiltIn() && NamesEmbeddedStore(form->ConfiguredHost()))
    throw UsageError(Tr("the INI file " + form->IniPath() + " names an embedded store. ",
                        "INI 파일 " + form->IniPath() + "이(가) 내장 저장소를 가리킵니다. ") +
                     NoEmbeddedStore());
  shell.WatchGauge(&form->Gauge1);
  shell.WatchStatus(&form->LB_Msg.caption);
  form->RunEvent([this] { form->FormCreate(); });
  if (shell.ErrorShown()) return false;
  const CommandSpec* command = FindCommand(options.command);
  // Commands that do not need the module go on even when it failed to load; the others stop here
  // through ModuleLoaded.
  return !(command && command->needsModule) || ModuleLoaded();
}

bool CommandContext::ModuleLoaded() {
  if (form->Crypto.CryptoLoaded) return true;
  // The loader's message box has said that loading failed; this says which
  // file was looked for and where the root is given, as a wrong root's
  // start-up error does. Without it the operation would run with no module
  // and print an empty grid.
  shell.EndProgress();
  // The fixed module path mapped under the root, so the message names the file actually looked
  // for.
  const std::string module = paths.Map(crypto::CryptoUnit::ModuleFile);
  std::error_code ec;
  // An error from the existence check counts as "not there", which chooses the "no crypto module
  // at" wording.
  const bool there = std::filesystem::exists(PathFromUtf8(module), ec);
  std::string text = there ? Tr("the crypto module " + module + " could not be loaded",
                                "암호화 모듈 " + module + "을(를) 불러올 수 없습니다")
                           : Tr("no crypto module at " + module, "암호화 모듈이 없습니다: " + module);
  if (paths.Root().empty())
    text += Tr(". The fixed paths under C:\\ were used; give another folder to stand for C:\\ with --root DIR or "
               "the environment variable JUMINCHECK_ROOT",
               ". C:\\ 아래의 고정 경로를 썼습니다; C:\\를 대신할 다른 폴더를 --root DIR 또는 환경 변수 "
               "JUMINCHECK_ROOT로 주십시오");
  else
    text += Tr(". The folder standing for C:\\ is " + paths.Root() +
                   "; give the right one with --root DIR or the environment variable JUMINCHECK_ROOT",
               ". C:\\를 대신하는 폴더는 " + paths.Root() +
                   "입니다; 올바른 폴더를 --root DIR 또는 환경 변수 JUMINCHECK_ROOT로 주십시오");
  err << "error: " << text << '\n';
  return false;
}

// Prints why, then the command's usage line (empty for an unknown command), and returns 2 so a
// handler can return it directly.
int CommandContext::Usage(const std::string& why) {
  const CommandSpec* command = FindCommand(options.command);
  err << "jumincheck: " << why << '\n'
      << Tr("usage:", "사용법:") << " jumincheck [--root DIR] " << (command ? command->usage : "") << '\n';
  return kExitUsage;
}

// Records --yes on the shell so its prompts count as answered. It returns false only with neither
// --yes nor a terminal, and handlers check this before StartUp, so nothing is opened or changed
// then.
bool CommandContext::CanConfirm(bool yes) {
  shell.SetConfirmed(yes);
  return yes || shell.HasTerminal();
}

// Shared wording for the handlers' usage errors, each chosen by Tr under the current locale.
std::string UnexpectedArgument(const std::string& argument) {
  return Tr("unexpected argument '" + argument + "'", "예상하지 못한 인수 '" + argument + "'");
}
std::string DateUsage(const std::string& option) {
  return Tr(option + " takes a date YYYYMMDD that exists", option + " 다음에는 달력에 있는 날짜 YYYYMMDD를 주십시오");
}
std::string FromAndToTogether() { return Tr("--from and --to go together", "--from과 --to는 함께 주어야 합니다"); }
std::string FromAfterTo() { return Tr("--from is after --to", "--from이 --to보다 뒤입니다"); }
std::string NoArguments(const std::string& command) {
  return Tr(command + " takes no arguments", command + " 명령은 인수를 받지 않습니다");
}
// Appends the --yes advice to the given reason, e.g. "the repair changes stored values: without a
// terminal to confirm on, give --yes".
std::string NeedsYes(const std::string& what) {
  return what + Tr(": without a terminal to confirm on, give --yes", ": 확인할 터미널이 없으니 --yes를 주십시오");
}
std::string NotConfirmed() {
  return Tr("not confirmed; nothing was changed", "확인하지 않았습니다; 아무것도 바꾸지 않았습니다");
}

std::string NoEmbeddedStore() {
  // The English text is the store module's own constant; only the Korean one is written here.
  return Tr(db::kNoEmbeddedStore,
            "이 jumincheck 빌드에는 내장 저장소가 없습니다 (INI 파일의 sqlite:, demo, create-store): 이것들에는 Linux "
            "빌드를 쓰거나, INI 파일에 SQL Server 호스트를 적으십시오.");
}

void CommandContext::Status(const std::string& text) {
  // Ends the progress display first, so the status line does not land inside a bar.
  shell.EndProgress();
  // No status (an operation that did not run, its reason said already):
  // no bare "status: " line. One line of the text per "status: " line.
  if (text.empty()) return;
  // Each line of the text gets its own prefix: "a\nb" prints "status: a" and "status: b". A text
  // ending in a line break also prints a final bare "status: ".
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    err << "status: " << text.substr(start, end == std::string::npos ? std::string::npos : end - start) << '\n';
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

int CommandContext::Finish(int status) {
  shell.EndProgress();
  // Ctrl+C takes precedence over every other outcome (130). A shown error box turns a 0 into 1,
  // and any other status passes unchanged, e.g. Finish(2) stays 2.
  if (shell.Stopped()) return kExitStopped;
  if (shell.ErrorShown() && status == kExitOk) return kExitFailed;
  return status;
}

int RunCommand(const CliOptions& options, std::ostream& out, std::ostream& err) {
  // Questions are asked on standard input only when it is a terminal; otherwise no terminal is
  // given and changing commands need --yes.
  return RunCommand(options, out, err, isatty(STDIN_FILENO) ? &std::cin : nullptr);
}

int RunCommand(const CliOptions& options, std::ostream& out, std::ostream& err, std::istream* terminal) {
  // An unknown command is refused before any context or shell is built.
  const CommandSpec* command = FindCommand(options.command);
  if (!command) {
    err << "jumincheck: " << Tr("unknown command '", "알 수 없는 명령 '") << options.command << "'\n";
    return kExitUsage;
  }
  // Every command prints its usage and what it does for --help, and does
  // nothing else.
  for (const std::string& a : options.args)
    if (a == "--help" || a == "-h") {
      // --help anywhere among the arguments, even after others, prints only this command's usage
      // and help, with status 0.
      const KoreanCommand* k = FindKorean(command->name);
      out << Tr("usage:", "사용법:") << " jumincheck [--root DIR] " << command->usage << "\n  "
          << (KoreanMessages() && k ? k->help : command->help) << '\n';
      return kExitOk;
    }
  // The Ctrl+C handler is installed only when writing to the real stderr, not when a caller passes
  // its own streams.
  if (&err == &std::cerr) ConsoleShell::InstallInterruptHandler();
  CommandContext ctx(options, out, err, terminal);
  // The context is built before the option check so that Usage can print the command's usage line.
  const std::string problem = OptionProblem(*command, options.args);
  if (!problem.empty()) return ctx.Usage(problem);
  // An error no handler took is shown as an error box would be, and fails
  // the command.
  try {
    return command->run(ctx);
  } catch (const UsageError& e) {
    // A UsageError, such as StartUp's embedded-store refusal, ends with status 2 and the usage
    // prefix; any other std::exception becomes an "error: " line with status 1.
    err << "jumincheck: " << e.what() << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    err << "error: " << e.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace jc::app
