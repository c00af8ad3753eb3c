// A SQL Server host, one step at a time: the ODBC driver, the named-instance
// lookup, the TCP connection, the login; then what the server is and how it
// treats the tool's statements (collations and Hangul, the options it
// imposes on new sessions, the round trip), the permissions to make the
// journal and work tables, and the operation lock. Nothing here writes: the
// statements below only read the server's catalogue.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "common/Text.h"
#include "db/Odbc.h"
#include "db/OdbcText.h"
#include "db/Query.h"
#include "health/Checks.h"
#include "health/Network.h"

namespace jc::health {

namespace {

// The server's options for new sessions, read before anything else is sent:
// the session's own @@OPTIONS, and the server's 'user options' setting.
constexpr const char* kSessionOptionsSql = "SELECT @@OPTIONS AS O";
// value_in_use is the setting in effect; CheckServer tests it against the same bits of kOptions as
// the session's @@OPTIONS.
constexpr const char* kUserOptionsSql =
    "SELECT CAST(value_in_use AS INT) AS V FROM sys.configurations WHERE name = 'user options'";
// Three cells; the version line needs all three and says the server tells no version otherwise.
constexpr const char* kServerSql =
    "SELECT CAST(SERVERPROPERTY('ProductVersion') AS NVARCHAR(128)) AS Version, "
    "CAST(SERVERPROPERTY('ProductLevel') AS NVARCHAR(128)) AS Level, "
    "CAST(SERVERPROPERTY('Edition') AS NVARCHAR(128)) AS Edition";
// A database's collation and its code page (NULL when there is no such
// database).
std::string CollationSql(const std::string& database) {
  // DATABASEPROPERTYEX yields NULL for a database the instance lacks, and the code page of a NULL
  // collation is NULL too, so both cells come back empty together; CheckServer calls this only
  // with TV_BASE and TV_PRES.
  const std::string collation = "CAST(DATABASEPROPERTYEX('" + database + "', 'Collation') AS NVARCHAR(128))";
  return "SELECT " + collation + " AS Collation, CAST(COLLATIONPROPERTY(" + collation +
         ", 'CodePage') AS INT) AS CodePage";
}
// Hangul as the tool sends it, read back: in a Unicode literal, and in a
// plain one (which the server reads in the current database's code page).
constexpr const char* kHangul = "한글";
// Column N is read from a Unicode literal and A from a plain one; each is compared with kHangul
// after the read.
const std::string kHangulSql = std::string("SELECT N'") + kHangul + "' AS N, '" + kHangul + "' AS A";
constexpr const char* kRoundTripSql = "SELECT 1 AS R";
// HAS_PERMS_BY_NAME answers 1 when the login holds the permission; CheckServerSession counts
// anything but the text "1" as denied.
constexpr const char* kPermissionsSql =
    "SELECT HAS_PERMS_BY_NAME('TV_BASE', 'DATABASE', 'CREATE TABLE') AS BaseCreate, "
    "HAS_PERMS_BY_NAME('TV_PRES', 'DATABASE', 'CREATE TABLE') AS PresCreate";
// Whether the operation lock could be granted now, without asking for it.
const std::string kLockTestSql = std::string("SELECT APPLOCK_TEST('public', '") + db::kOperationLockResource +
                                 "', 'Exclusive', 'Session') AS Free";
// Who holds it, where the server tells (VIEW SERVER STATE).
const std::string kLockHolderSql =
    std::string("SELECT TOP 1 s.session_id AS Spid, s.host_name AS Host, s.program_name AS Program, "
                "s.login_time AS Since FROM sys.dm_tran_locks AS l JOIN sys.dm_exec_sessions AS s ON s.session_id = "
                "l.request_session_id WHERE l.resource_type = 'APPLICATION' AND l.resource_description LIKE '%") +
    db::kOperationLockResource + "%' AND l.request_session_id <> @@SPID";

// The named instance asked of the instance browser, and the part of the Server entry
// ConnectionString replaces with its port.
constexpr const char* kInstance = "QUINSET";
// The option bits of @@OPTIONS the tool's statements depend on.
constexpr struct {
  // Each entry pairs one @@OPTIONS bit with the name the report shows when the server sets it.
  int bit;
  const char* name;
} kOptions[] = {{2, "IMPLICIT_TRANSACTIONS"}, {512, "NOCOUNT"}, {16384, "XACT_ABORT"}};
// An operation through every row sends a batch of this many records, in two
// round trips (db/Query.h).
constexpr long long kRoundTripsPerBatch = 2;
// Round trips measured; their median is reported.
constexpr int kRoundTrips = 5;
// Network waiting beyond this many minutes for one pass through the
// biggest table is worth a warning.
constexpr long long kSlowOperationMinutes = 30;

using Clock = std::chrono::steady_clock;

// Milliseconds from start to now on the steady clock, which changes of the wall clock do not move.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The first row's cells of a read; throws DbError with the statement's text.
std::vector<std::string> FirstRow(db::Session& db, const std::string& sql) {
  // The cells are read before Eof is tested, and the query is closed in either case; with no row
  // the cells are dropped, so an empty vector means no row and callers test its size before
  // indexing.
  db::OpenQueryOrFail(db.Ado_Qry, sql);
  std::vector<std::string> cells;
  for (const std::string& column : db.Ado_Qry.Columns()) cells.push_back(db.Ado_Qry.FieldAsString(column));
  const bool empty = db.Ado_Qry.Eof();
  db.Ado_Qry.Close();
  if (empty) cells.clear();
  return cells;
}

// The ODBC connection string of the tool's login with the port the instance
// browser gave: no second lookup.
std::string ConnectionString(const std::string& host, int port, const std::string& driver) {
  // Starts from the connection string the tool itself builds and swaps its Server entry, host and
  // instance, for the host and the port the browser reported, so the driver connects directly.
  // With host srv and port 1433, a Microsoft driver gets "Server=tcp:srv,1433;" and any other
  // "Server=srv;Port=1433;". A string without that entry is returned unchanged.
  std::string text = db::AdoToOdbcConnectionString(db::BuildConnectionString(host), driver);
  const std::string server = "Server=" + host + "\\" + kInstance + ";";
  const auto at = text.find(server);
  if (at == std::string::npos) return text;
  const std::string direct = db::IsMicrosoftSqlServerDriver(driver)
                                 ? "Server=tcp:" + host + "," + std::to_string(port) + ";"
                                 : "Server=" + host + ";Port=" + std::to_string(port) + ";";
  return text.replace(at, server.size(), direct);
}

// Driver messages can span lines; the report shows each finding on one line.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// The server's lines up to the login's consequences, in order: those after
// a failed one are not checked.
const char* const kServerKeys[] = {"server.driver", "server.browser", "server.tcp",     "server.login",
                                   "server.options", "server.version", "server.collation", "server.hangul",
                                   nullptr};

}  // namespace

std::unique_ptr<db::TADOConnection> CheckServer(const Setup& setup, Report& r, std::string& failedKey) {
  const std::string& host = setup.host;
  // Records the failed key for the caller, marks every key after it in kServerKeys as not checked
  // because of it, and returns nullptr for the caller to return. A failure at server.tcp, for
  // example, marks the five keys from server.login to server.hangul; the keys before it keep the
  // lines already reported.
  const auto skipFrom = [&](const char* failed) {
    failedKey = failed;
    bool after = false;
    for (const char* const* k = kServerKeys; *k; ++k) {
      if (after) r.NotChecked(*k, failed);
      if (std::string(*k) == failed) after = true;
    }
    return nullptr;
  };

  // The driver.
  const std::string driver = db::DefaultOdbcDriver();
  const std::vector<std::string> installed = db::odbc::InstalledOdbcDrivers();
  // The comparison ignores case, so a driver listed in other capitals still counts as registered.
  const bool registered =
      std::any_of(installed.begin(), installed.end(), [&](const std::string& d) { return EqualsNoCase(d, driver); });
  if (registered) {
    r.Ok("server.driver", r.T("the ODBC driver " + driver + " is registered", "ODBC 드라이버 " + driver + " 등록됨"));
  } else if (installed.empty()) {
    // An empty list proves nothing about the driver, so this only warns and the checks go on with
    // the default driver; a list without it fails below.
    r.Warn("server.driver", r.T("the driver manager lists no drivers; " + driver + " is tried",
                                "드라이버 관리자가 드라이버를 하나도 알려 주지 않습니다; " + driver + "로 시도합니다"),
           r.T("if the login fails, install the ODBC driver for SQL Server", "로그인이 실패하면 SQL Server용 ODBC "
                                                                             "드라이버를 설치하십시오"));
  } else {
    std::string names;
    for (const std::string& d : installed) names += (names.empty() ? "" : ", ") + d;
    r.Fail("server.driver",
           r.T("the ODBC driver " + driver + " is not registered (registered: " + names + ")",
               "ODBC 드라이버 " + driver + "이(가) 등록되어 있지 않습니다 (등록된 것: " + names + ")"),
           r.T("install the ODBC driver for SQL Server, or name an installed one in JUMINCHECK_ODBC_DRIVER",
               "SQL Server용 ODBC 드라이버를 설치하거나, 설치된 드라이버를 JUMINCHECK_ODBC_DRIVER로 주십시오"));
    return skipFrom("server.driver");
  }

  // The named-instance lookup.
  const BrowserAnswer browser = AskInstanceBrowser(host, kInstance, setup.browserWaitMs);
  // The lookup waits at most setup.browserWaitMs; browser.ms is how long it took, answered or not.
  if (!browser.answered) {
    r.Fail("server.browser",
           r.T("the instance browser of " + host + " (UDP 1434) did not answer for " + kInstance + " within " +
                   Milliseconds(browser.ms) + (browser.error.empty() ? "" : " (" + browser.error + ")") +
                   "; the driver would wait about 16 s, then fail",
               host + "의 인스턴스 브라우저(UDP 1434)가 " + Milliseconds(browser.ms) + " 안에 " + kInstance +
                   "에 답하지 않았습니다" + (browser.error.empty() ? "" : " (" + browser.error + ")") +
                   "; 드라이버는 약 16초 기다린 뒤 실패합니다"),
           r.T("start the SQL Server Browser service on " + host + " and let UDP 1434 through its firewall; check "
               "the host name in the INI file",
               host + "에서 SQL Server Browser 서비스를 시작하고 방화벽에서 UDP 1434를 여십시오; INI 파일의 호스트 "
               "이름도 확인하십시오"));
    return skipFrom("server.browser");
  }
  // An answer without a TCP port leaves nothing to connect to, so it fails and skips like no
  // answer at all.
  if (browser.tcpPort <= 0) {
    r.Fail("server.browser",
           r.T("the instance " + std::string(kInstance) + " answers without a TCP port (" + browser.text + ")",
               "인스턴스 " + std::string(kInstance) + "가 TCP 포트 없이 답했습니다 (" + browser.text + ")"),
           r.T("enable TCP/IP for the instance in the server's configuration manager",
               "서버의 구성 관리자에서 이 인스턴스의 TCP/IP를 켜십시오"));
    return skipFrom("server.browser");
  }
  const std::string answered =
      r.T(kInstance + std::string(" is on TCP port ") + std::to_string(browser.tcpPort) + ", answered in " +
              Milliseconds(browser.ms),
          kInstance + std::string(": TCP 포트 ") + std::to_string(browser.tcpPort) + ", " + Milliseconds(browser.ms) +
              " 만에 응답");
  // A slow answer warns, but the checks go on with the port it gave.
  if (browser.ms > setup.browserSlowMs)
    r.Warn("server.browser", answered + r.T(" (slow)", " (느림)"),
           r.T("the network or the server is slow to answer; every start of the tool waits this long",
               "네트워크나 서버의 응답이 느립니다; 프로그램을 시작할 때마다 이만큼 기다립니다"));
  else
    r.Ok("server.browser", answered);

  // The TCP connection.
  const TcpAnswer tcp = TryTcpConnect(host, browser.tcpPort, setup.tcpWaitMs);
  // The port is tried on its own before the login, so a blocked port is told apart from a refused
  // login.
  if (!tcp.connected) {
    r.Fail("server.tcp",
           r.T("no TCP connection to " + host + ":" + std::to_string(browser.tcpPort) + " (" + tcp.error + ")",
               host + ":" + std::to_string(browser.tcpPort) + "에 TCP로 연결되지 않습니다 (" + tcp.error + ")"),
           r.T("let TCP port " + std::to_string(browser.tcpPort) + " through the server's firewall",
               "서버 방화벽에서 TCP 포트 " + std::to_string(browser.tcpPort) + "를 여십시오"));
    return skipFrom("server.tcp");
  }
  r.Ok("server.tcp", r.T("connected to " + host + ":" + std::to_string(browser.tcpPort) + " in " + Milliseconds(tcp.ms),
                         host + ":" + std::to_string(browser.tcpPort) + " 연결, " + Milliseconds(tcp.ms)));

  // The login: the connection is opened as it is, without the settings the
  // tool's sessions begin with, so that the server's own show.
  auto connection = std::make_unique<db::TADOConnection>();
  // The login's time covers the whole Adopt call, which opens the connection.
  const auto loginStart = Clock::now();
  try {
    // Any exception from opening counts as a refused login; its message is reported on one line.
    connection->Adopt(std::make_unique<db::OdbcBackend>(ConnectionString(host, browser.tcpPort, driver)));
  } catch (const std::exception& e) {
    r.Fail("server.login", r.T("the login was refused: ", "로그인이 거부되었습니다: ") + OneLine(e.what()),
           r.T("the server must accept the pharmacy program's login (sa) with its password, in SQL Server "
               "authentication mode",
               "서버가 약국 프로그램의 로그인(sa)과 그 암호를 받아야 합니다 (SQL Server 인증 모드)"));
    return skipFrom("server.login");
  }
  r.Ok("server.login", r.T("logged in in " + Milliseconds(MsSince(loginStart)), "로그인 " +
                                                                                  Milliseconds(MsSince(loginStart))));

  // db is destroyed when this function returns, while the connection it reads through is handed to
  // the caller.
  db::Session db;
  db.Ado_Qry.Connection = connection.get();
  // The options, before any other statement.
  try {
    const std::vector<std::string> session = FirstRow(db, kSessionOptionsSql);
    const std::vector<std::string> server = FirstRow(db, kUserOptionsSql);
    // A missing row counts as no bits set.
    const int sessionBits = session.empty() ? 0 : std::atoi(session[0].c_str());
    const int userOptions = server.empty() ? 0 : std::atoi(server[0].c_str());
    std::string imposed;
    // An option is listed when the session already has it or 'user options' sets it; 'user
    // options' 16896 (512 + 16384) gives "NOCOUNT, XACT_ABORT".
    for (const auto& option : kOptions)
      if ((sessionBits | userOptions) & option.bit) imposed += (imposed.empty() ? "" : ", ") + std::string(option.name);
    if (imposed.empty())
      r.Ok("server.options", r.T("new sessions get none of NOCOUNT, XACT_ABORT, IMPLICIT_TRANSACTIONS",
                                 "새 세션에 NOCOUNT, XACT_ABORT, IMPLICIT_TRANSACTIONS 어느 것도 켜지지 않음"));
    else
      r.Warn("server.options",
             r.T("the server turns on " + imposed + " for new sessions ('user options' " + std::to_string(userOptions) +
                     ", @@OPTIONS " + std::to_string(sessionBits) + "); the tool turns them off at the start of its "
                     "own session",
                 "서버가 새 세션에 " + imposed + "을(를) 켭니다 ('user options' " + std::to_string(userOptions) +
                     ", @@OPTIONS " + std::to_string(sessionBits) + "); 이 프로그램은 자기 세션을 시작할 때 끕니다"),
             r.T("nothing for the tool; other programs on this server run with them (sp_configure 'user options')",
                 "이 프로그램에는 할 일 없음; 이 서버의 다른 프로그램은 이 설정으로 돕니다 (sp_configure 'user "
                 "options')"));
  } catch (const db::DbError& e) {
    r.Warn("server.options", r.T("the session options cannot be read: ", "세션 옵션을 읽을 수 없습니다: ") +
                                 OneLine(e.what()),
           r.T("nothing for the tool: it sets its own at the start of its session",
               "이 프로그램에는 할 일 없음: 세션 시작 때 스스로 정합니다"));
  }

  // What the server is.
  try {
    // Fewer than three cells, as with no row, gives the no-version line instead of reading past
    // the vector.
    const std::vector<std::string> v = FirstRow(db, kServerSql);
    r.Ok("server.version", v.size() < 3 ? r.T("the server tells no version", "서버가 버전을 알려 주지 않음")
                                        : v[0] + " " + v[1] + ", " + v[2]);
  } catch (const db::DbError& e) {
    r.Warn("server.version", r.T("the version cannot be read: ", "버전을 읽을 수 없습니다: ") + OneLine(e.what()),
           r.T("nothing, unless other checks fail", "다른 점검이 실패하지 않으면 할 일 없음"));
  }

  // The collations of the pharmacy's databases.
  std::string collations, latin, missing;
  try {
    // TV_BASE and TV_PRES in turn; a database without a collation cell is listed as missing and
    // its code page is not looked at.
    for (const std::string database : {"TV_BASE", "TV_PRES"}) {
      const std::vector<std::string> c = FirstRow(db, CollationSql(database));
      if (c.size() < 2 || c[0].empty()) {
        missing += (missing.empty() ? "" : ", ") + database;
        continue;
      }
      collations += (collations.empty() ? "" : ", ") + database + " " + c[0] + " (" + c[1] + ")";
      // Only code pages 949 and 65001 count as holding Hangul; any other puts the database in the
      // latin list.
      if (c[1] != "949" && c[1] != "65001") latin += (latin.empty() ? "" : ", ") + database;
    }
    // A missing database fails and wins over a code-page warning; a read error anywhere in the
    // loop drops what was gathered and warns instead.
    if (!missing.empty())
      r.Fail("server.collation", r.T("no database " + missing + " on this instance", "이 인스턴스에 데이터베이스 " +
                                                                                       missing + "이(가) 없습니다"),
             r.T("check that the INI file names the pharmacy's server", "INI 파일이 약국의 서버를 가리키는지 확인하십시오"));
    else if (!latin.empty())
      r.Warn("server.collation",
             collations + r.T(": the code page of " + latin + " holds no Hangul (names in VARCHAR columns read '?')",
                              ": " + latin + "의 코드 페이지에는 한글이 없습니다 (VARCHAR 열의 이름이 '?'로 읽힘)"),
             r.T("the pharmacy's databases want a Korean collation (Korean_Wansung_CI_AS); ask the pharmacy "
                 "program's support before changing it",
                 "약국 데이터베이스는 한국어 데이터 정렬(Korean_Wansung_CI_AS)이어야 합니다; 바꾸기 전에 약국 "
                 "프로그램 지원에 문의하십시오"));
    else
      r.Ok("server.collation", collations);
  } catch (const db::DbError& e) {
    r.Warn("server.collation", r.T("the collations cannot be read: ", "데이터 정렬을 읽을 수 없습니다: ") +
                                   OneLine(e.what()),
           r.T("check the login's access to TV_BASE and TV_PRES", "로그인이 TV_BASE와 TV_PRES에 접근할 수 있는지 "
                                                                   "확인하십시오"));
  }

  // Hangul as the tool sends it.
  try {
    const std::vector<std::string> h = FirstRow(db, kHangulSql);
    // Each cell is compared byte for byte with what was sent; a short or empty row fails both
    // comparisons.
    const bool unicode = h.size() >= 2 && h[0] == kHangul;
    const bool plain = h.size() >= 2 && h[1] == kHangul;
    // Losing the Unicode literal fails; losing only the plain one warns, since the warning's text
    // ties it to the journal's plain literals.
    if (!unicode)
      r.Fail("server.hangul",
             r.T("Hangul sent in N'' comes back as '" + (h.empty() ? "" : h[0]) + "'",
                 "N''로 보낸 한글이 '" + (h.empty() ? "" : h[0]) + "'(으)로 돌아옵니다"),
             r.T("the driver does not carry UTF-8: use the tool's own driver settings (ClientCharset=UTF-8 for "
                 "FreeTDS)",
                 "드라이버가 UTF-8을 나르지 못합니다: 프로그램의 드라이버 설정(FreeTDS는 ClientCharset=UTF-8)을 "
                 "쓰십시오"));
    else if (!plain)
      r.Warn("server.hangul",
             r.T("Hangul survives in N'' literals; in plain '' literals it comes back as '" + h[1] + "'",
                 "N'' 리터럴의 한글은 그대로; 일반 '' 리터럴의 한글은 '" + h[1] + "'(으)로 돌아옵니다"),
             r.T("the journal writes computer and user names in plain literals: Hangul names show as '?' there",
                 "변경 기록은 컴퓨터·사용자 이름을 일반 리터럴로 씁니다: 한글 이름은 '?'로 남습니다"));
    else
      r.Ok("server.hangul", r.T("Hangul survives in N'' and in plain '' literals", "한글이 N''와 '' 리터럴 모두에서 "
                                                                                   "그대로"));
  } catch (const db::DbError& e) {
    r.Fail("server.hangul", r.T("the Hangul read failed: ", "한글 읽기 실패: ") + OneLine(e.what()),
           r.T("check the driver's character settings", "드라이버의 문자 설정을 확인하십시오"));
  }
  // The connection is returned whenever the login passed, whatever the later lines found;
  // failedKey is then left as the caller set it.
  return connection;
}

void CheckServerSession(db::Session& db, const TableSizes& sizes, Report& r) {
  // The round trip, and what it costs the operations on this database.
  std::vector<long long> times;
  try {
    // Five timed reads of one row, in microseconds, the first one included.
    for (int i = 0; i < kRoundTrips; ++i) {
      const auto start = Clock::now();
      FirstRow(db, kRoundTripSql);
      times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // After sorting, index 2 of 5 is the median: 700, 750, 800, 900 and 5000 microseconds give
    // 800, so one stray slow trip does not count.
    const long long us = times[times.size() / 2];
    const long long rows = sizes.empty() ? 0 : sizes.front().second;
    const std::string table = sizes.empty() ? std::string("-") : sizes.front().first;
    // Batches rounded up, times two round trips, times the median, divided by 1000 last so
    // fractions of a millisecond are kept to the end: 5,000 batches at 800 microseconds give 5,000
    // × 2 × 800 / 1000 = 8,000 ms, shown as "8.0 s".
    const long long waitMs = (rows + static_cast<long long>(db::kRecordsPerBatch) - 1) /
                             static_cast<long long>(db::kRecordsPerBatch) * kRoundTripsPerBatch * us / 1000;
    // Whole minutes, truncated; under one minute the wait is shown through Milliseconds instead.
    const long long minutes = waitMs / 60000;
    // Microseconds as milliseconds with one truncated decimal: 1,234 gives "1.2 ms".
    const std::string rtt = std::to_string(us / 1000) + "." + std::to_string(us % 1000 / 100) + " ms";
    const std::string found =
        r.T("round trip " + rtt + "; a pass through " + table + " (" + std::to_string(rows) + " rows, " +
                std::to_string(kRoundTripsPerBatch) + " round trips per " + std::to_string(db::kRecordsPerBatch) +
                " records) waits about " + (minutes > 0 ? std::to_string(minutes) + " min" : Milliseconds(waitMs)) +
                " on the network",
            "왕복 " + rtt + "; " + table + " 전체(" + std::to_string(rows) + "행, " +
                std::to_string(db::kRecordsPerBatch) + "건마다 왕복 " + std::to_string(kRoundTripsPerBatch) +
                "번)를 도는 작업은 네트워크에서 약 " +
                (minutes > 0 ? std::to_string(minutes) + "분" : Milliseconds(waitMs)) + " 기다립니다");
    // Only more than kSlowOperationMinutes whole minutes warns, so exactly 30 passes.
    if (minutes > kSlowOperationMinutes)
      r.Warn("server.latency", found,
             r.T("run the long operations on the server itself or on a computer near it",
                 "긴 작업은 서버 컴퓨터나 가까운 컴퓨터에서 실행하십시오"));
    else
      r.Ok("server.latency", found);
  } catch (const db::DbError& e) {
    // A failed round trip fails the line; the times measured before it are dropped.
    r.Fail("server.latency", r.T("a round trip failed: ", "왕복 실패: ") + OneLine(e.what()),
           r.T("check the connection to the server", "서버 연결을 확인하십시오"));
  }

  // Permissions to make the journal and the work tables.
  try {
    const std::vector<std::string> p = FirstRow(db, kPermissionsSql);
    std::string denied;
    // A missing row, a 0, or anything but the text "1" denies; with no row both databases are
    // listed.
    if (p.size() < 2 || p[0] != "1") denied += "TV_BASE";
    if (p.size() < 2 || p[1] != "1") denied += std::string(denied.empty() ? "" : ", ") + "TV_PRES";
    if (denied.empty())
      r.Ok("db.permissions", r.T("the login may create tables in TV_BASE and TV_PRES (journal, work tables)",
                                 "로그인이 TV_BASE와 TV_PRES에 테이블을 만들 수 있음 (변경 기록, 작업 테이블)"));
    else
      r.Fail("db.permissions",
             r.T("the login may not create tables in " + denied + ": the journal and the work tables cannot be made",
                 "로그인이 " + denied + "에 테이블을 만들 수 없습니다: 변경 기록과 작업 테이블을 만들 수 없음"),
             r.T("grant the login CREATE TABLE in " + denied + " (and ALTER on schema dbo)",
                 denied + "에서 로그인에 CREATE TABLE 권한(과 dbo 스키마의 ALTER)을 주십시오"));
  } catch (const db::DbError& e) {
    r.Warn("db.permissions", r.T("the permissions cannot be read: ", "권한을 읽을 수 없습니다: ") + OneLine(e.what()),
           r.T("check that the login may create tables in TV_BASE and TV_PRES",
               "로그인이 TV_BASE와 TV_PRES에 테이블을 만들 수 있는지 확인하십시오"));
  }

  // The operation lock, tested without taking it.
  try {
    // APPLOCK_TEST tells whether the lock could be granted without taking it; only the text "1"
    // counts as free.
    const std::vector<std::string> free = FirstRow(db, kLockTestSql);
    if (!free.empty() && free[0] == "1") {
      r.Ok("db.lock", r.T("the operation lock is free", "작업 잠금이 비어 있음"));
    } else {
      std::string holder;
      try {
        // The holder query leaves out this session and names at most one holder; when it throws or
        // returns fewer than four cells, the warning says the server does not tell which.
        const std::vector<std::string> h = FirstRow(db, kLockHolderSql);
        // The login time is cut to its first 19 characters; a shorter text stays whole.
        if (h.size() >= 4)
          holder = r.T("session " + h[0] + " on " + h[1] + " (" + h[2] + "), connected since " + h[3].substr(0, 19),
                       h[1] + "의 세션 " + h[0] + " (" + h[2] + "), " + h[3].substr(0, 19) + "부터 접속");
      } catch (const db::DbError&) {
        // Without VIEW SERVER STATE the server does not say who.
      }
      r.Warn("db.lock",
             r.T("another instance holds the operation lock", "다른 인스턴스가 작업 잠금을 쥐고 있습니다") +
                 (holder.empty() ? r.T(" (the server does not tell which)", " (서버가 누구인지 알려 주지 않음)")
                                 : ": " + holder),
             r.T("wait until its operation ends, or end that program on that computer",
                 "그 작업이 끝나기를 기다리거나 그 컴퓨터에서 그 프로그램을 닫으십시오"));
    }
  } catch (const db::DbError& e) {
    // A failed test only warns: the operation itself reports a held lock when it starts.
    r.Warn("db.lock", r.T("the operation lock cannot be tested: ", "작업 잠금을 확인할 수 없습니다: ") + OneLine(e.what()),
           r.T("an operation tells at its start when another holds the lock", "다른 인스턴스가 잠금을 쥐고 있으면 "
                                                                               "작업이 시작할 때 알려 줍니다"));
  }
}

}  // namespace jc::health
