// Speed of the dispensing audit and of the normal-data report, against the
// floor each cannot go below: the same work done with SQLite's and OpenSSL's
// own calls, nothing of the tool's runner or codec, timed over the same span.
//
// The store is a demo root of 100 000 customers (about 300 000 dispensing
// records, most of them masked; the records of the customers whose values
// went wrong are partly made from masked numbers), opened as the tool opens
// it; JC_BENCH_CUSTOMERS=N makes it N customers (above 100 000 each
// benchmark runs once). The audit runs in its whole-table variant; the shell records the pauses
// between passes and between pages of the report instead of sleeping, so
// they are excluded. After the benchmarks the program prints the time per
// row of each, per listed row for the audit, and the ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "IdleShell.h"
#include "BareCodec.h"
#include "BareSqlite.h"
#include "TimingBackend.h"
#include "audit/DispensingAudit.h"
#include "audit/NormalDataReport.h"
#include "common/CurrentDirectoryGuard.h"
#include "common/Text.h"
#include "db/Query.h"
#include "db/SqliteStore.h"
#include "demo/DemoRoot.h"
#include "support/FakeShell.h"

namespace {

int Customers() {
  const char* env = std::getenv("JC_BENCH_CUSTOMERS");
  return env && *env ? std::atoi(env) : 100000;
}
const int kCustomers = Customers();
const int kIterations = kCustomers > 100000 ? 1 : 3;

namespace fs = std::filesystem;

using jc::bench::TimingBackend;

struct Setup {
  Setup() {
    std::string pattern = (fs::temp_directory_path() / "jc-bench-disp-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    fs::remove(root);
    jc::demo::DemoRootOptions options;
    options.dir = root.string();
    options.modulePath = JC_MODULE_PATH;
    options.data.customers = kCustomers;
    options.data.seed = 1;
    options.data.today = jc::demo::Date{2014, 6, 1};
    jc::demo::MakeDemoRoot(options, shell);
    form = std::make_unique<jc::app::TForm1>(shell, jc::PathMapper(root.string()), [] {
      return jc::ui::DateTime{2014, 6, 15, 10, 0, 0};
    });
    form->RunEvent([this] { form->FormCreate(); });
    if (!shell.errors.empty()) throw std::runtime_error("start-up failed: " + shell.errors[0]);
  }
  ~Setup() {
    form->FormClose();
    form.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  jc::db::Session& Db() { return form->Db; }
  jc::db::TADOConnection& Store() { return *form->Connection; }
  // As the window runs them: every pause and the end are the connection's
  // idle moments.
  void Audit() {
    jc::bench::IdleShell paused(shell, Store());
    jc::audit::RunDispensingAudit(*form, form->Db, form->Crypto, paused,
                                  jc::audit::kDispensingRecords);
    Store().Idle();
    shell.sleeps.clear();
  }
  void Report() {
    jc::bench::IdleShell paused(shell, Store());
    jc::audit::Button1Click(*form, form->Db, form->Crypto, paused);
    Store().Idle();
    shell.sleeps.clear();
  }

  jc::CurrentDirectoryGuard cwd;
  fs::path root;
  jc::test::FakeShell shell;
  std::unique_ptr<jc::app::TForm1> form;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

using jc::bench::Stamp;
struct Totals {
  double wall = 0, cpu = 0;  // nanoseconds over all iterations
  benchmark::IterationCount iterations = 0;
  void Add(const Stamp& start) {
    const Stamp end = Stamp::Now();
    wall += end.wall - start.wall;
    cpu += end.cpu - start.cpu;
  }
  double WallPer(double items) const { return wall / static_cast<double>(iterations) / items; }
  double CpuPer(double items) const { return cpu / static_cast<double>(iterations) / items; }
};
Totals audit, bareAudit, report, bareReport;
int auditRows = 0, auditListed = 0, reportRecords = 0, reportListed = 0;
std::string reportNotice;  // what the report said at its end
std::map<std::string, double> auditStatementMs;

std::vector<std::string> auditRebuild;  // the audit's drop, copy and index, as it sent them

void BM_DispensingAudit(benchmark::State& state) {
  Setup& s = TheSetup();
  auto timing = std::make_unique<TimingBackend>(s.Store().backend());
  TimingBackend* timer = timing.get();
  jc::db::TADOConnection timed;
  timed.Adopt(std::move(timing));
  s.Db().Ado_Qry.Connection = s.Db().Ado_Exec.Connection = &timed;
  for (auto _ : state) {
    const Stamp start = Stamp::Now();
    s.Audit();
    audit.Add(start);
  }
  audit.iterations = state.iterations();
  auditRows = s.form->Gauge1.MaxValue();
  auditListed = s.form->Grid_Main.RowCount() - 1;
  for (const auto& [kind, ms] : timer->ms) auditStatementMs[kind] = ms / state.iterations();
  auditRebuild = timer->leading;
  s.Db().Ado_Qry.Connection = s.Db().Ado_Exec.Connection = &s.Store();
  if (auditListed <= 0 || !s.form->Btn_Restore.enabled) state.SkipWithError("nothing listed");
  state.counters["rows"] = auditRows;
  state.counters["listed"] = auditListed;
}

// The audit's work done the cheapest way, with SQLite's and OpenSSL's own
// calls on the store's connection (BareSqlite.h, BareCodec.h), timed over
// the same span as the audit: build the scratch table as the store builds
// it (its definition read back from the store before the clock) and fill it
// with the masked records in one statement, read every row, decrypt each
// value once, mark each row read by one UPDATE (prepared once, a commit
// each, as the store runs the audit's marks), then for every listed record
// look up its customer's active record and decrypt that value; drop the
// table and checkpoint.
void BM_BareDispensingAudit(benchmark::State& state) {
  Setup& s = TheSetup();
  sqlite3* raw = dynamic_cast<jc::db::SqliteBackend&>(s.Store().backend()).Handle();
  // The scratch table made once more as the audit made it (not timed), to
  // read back its definition.
  for (const std::string& sql : auditRebuild) jc::db::ExecQuery(s.Db().Ado_Exec, sql);
  const std::vector<std::string> definition = jc::bench::TableDefinition(raw, "TV_BASE", "JUMIN_CHECK");
  jc::bench::RawExec(raw, "DROP TABLE IF EXISTS \"TV_BASE\".\"JUMIN_CHECK\"");
  if (auditRebuild.size() != 3 || definition.size() < 2) {
    state.SkipWithError("the audit's scratch table was not captured");
    return;
  }
  jc::bench::BareCodec codec(raw, s.form->Crypto);

  int rows = 0, listed = 0;
  for (auto _ : state) {
    const Stamp start = Stamp::Now();
    jc::bench::MakeTable(raw, "\"TV_BASE\".\"JUMIN_CHECK\"", definition,
                        "INSERT INTO \"TV_BASE\".\"JUMIN_CHECK\"(PRESERIAL, CUSCODE, PANUM, PANAME, TEMPNUM, CHK) "
                        "SELECT PRESERIAL, CUSCODE, PANUM, PANAME, TEMPNUM, '' FROM \"TV_PRES\".\"PS_MAIN\" "
                        "WHERE substr(PANUM, -6) = '******' AND TEMPNUM IS NOT NULL");
    struct Listed {
      std::string preserial, code, name, panum, value, plain;
    };
    std::vector<std::string> read;
    std::vector<Listed> found;
    {
      jc::bench::Statement all(raw, "SELECT PRESERIAL, CUSCODE, PANUM, PANAME, TEMPNUM FROM \"TV_BASE\".\"JUMIN_CHECK\"");
      while (all.Row()) {
        std::string value = all.Text(4);
        std::string plain = codec.Decrypt(value);
        if (plain.find('*') != std::string::npos) {
          // The grid shows the decryption of the trimmed value: the same
          // text unless the value ends in blanks.
          if (jc::Trim(value) != value) plain = codec.Decrypt(jc::Trim(value));
          found.push_back({all.Text(0), all.Text(1), all.Text(3), all.Text(2), std::move(value), std::move(plain)});
        }
        read.push_back(all.Text(0));
      }
    }
    {
      jc::bench::Statement mark(raw, "UPDATE \"TV_BASE\".\"JUMIN_CHECK\" SET CHK = '1' WHERE PRESERIAL = ?1");
      for (const std::string& preserial : read) mark.Run({preserial});
      jc::bench::Statement customer(
          raw, "SELECT PANAME, PANUM, TEMPNUM FROM \"TV_BASE\".\"CD_PERSON\" WHERE CUSACT = '1' AND CUSCODE = ?1");
      for (const Listed& l : found) {
        customer.Bind({jc::Trim(l.code)});
        benchmark::DoNotOptimize(customer.Row() ? codec.Decrypt(customer.Text(2)) : std::string());
      }
    }  // both finalized: a statement still reading would keep the table from being dropped
    jc::bench::RawExec(raw, "DROP TABLE \"TV_BASE\".\"JUMIN_CHECK\"");
    jc::bench::Checkpoint(raw);
    bareAudit.Add(start);
    rows = static_cast<int>(read.size());
    listed = static_cast<int>(found.size());
  }
  bareAudit.iterations = state.iterations();
  if (listed != auditListed || rows != auditRows)
    state.SkipWithError(("the bare loop did not see the audit's rows: " + std::to_string(rows) + " read, " +
                         std::to_string(listed) + " listed").c_str());
}

void BM_NormalDataReport(benchmark::State& state) {
  Setup& s = TheSetup();
  for (auto _ : state) {
    const Stamp start = Stamp::Now();
    s.Report();
    report.Add(start);
    // The demo holds values that do not decrypt: the report's one notice
    // counts them, and the bare loop checks that count.
    if (s.shell.messages.size() > 1) state.SkipWithError(("the report said: " + s.shell.messages.back()).c_str());
    reportNotice = s.shell.messages.empty() ? "" : s.shell.messages.front();
    s.shell.messages.clear();
  }
  report.iterations = state.iterations();
  reportRecords = s.form->Gauge1.MaxValue();
  reportListed = s.form->Grid_Main.RowCount() - 1;
  if (reportListed <= 0) state.SkipWithError("the report listed nothing");
  state.counters["records"] = reportRecords;
  state.counters["listed"] = reportListed;
}

// The report's work done the cheapest way, with SQLite's and OpenSSL's own
// calls on the store's connection, timed over the same span as the report:
// read the masked customer records, decrypt each value, keep the normal
// ones, make the report table afresh as the store makes it (its definition
// read back from the store before the clock) and insert the kept rows,
// prepared once, a transaction per hundred rows as the report commits them;
// then checkpoint.
void BM_BareNormalDataReport(benchmark::State& state) {
  Setup& s = TheSetup();
  sqlite3* raw = dynamic_cast<jc::db::SqliteBackend&>(s.Store().backend()).Handle();
  // The report table as the report left it.
  const std::vector<std::string> definition = jc::bench::TableDefinition(raw, "TV_BASE", "AAA");
  if (definition.empty()) {
    state.SkipWithError("run the report first: its table was not found");
    return;
  }
  jc::bench::BareCodec codec(raw, s.form->Crypto);

  int records = 0, listed = 0, undecryptable = 0;
  for (auto _ : state) {
    const Stamp start = Stamp::Now();
    struct Row {
      std::string code, name, panum, plain, value;
    };
    std::vector<Row> normal;
    records = undecryptable = 0;
    {
      jc::bench::Statement read(raw,
                                "SELECT CUSCODE, PANAME, PANUM, TEMPNUM FROM \"TV_BASE\".\"CD_PERSON\" "
                                "WHERE substr(PANUM, -6) = '******' AND ifnull(TEMPNUM, '') <> '' "
                                "AND PANUM <> '*************'");
      while (read.Row()) {
        ++records;
        std::string value = read.Text(3);
        std::string plain = codec.Decrypt(value);
        if (jc::Trim(plain).empty())
          ++undecryptable;
        else if (plain.find('*') == std::string::npos)
          normal.push_back({read.Text(0), read.Text(1), read.Text(2), std::move(plain), std::move(value)});
      }
    }
    jc::bench::RawExec(raw, "DROP TABLE IF EXISTS \"TV_BASE\".\"AAA\"");
    for (const std::string& sql : definition) jc::bench::RawExec(raw, sql);
    jc::bench::Statement insert(raw,
                                "INSERT INTO \"TV_BASE\".\"AAA\"(CUSCODE, PANAME, PANUM, PANUM_1, TEMPNUM) "
                                "VALUES(?1, ?2, ?3, ?4, ?5)");
    for (std::size_t first = 0; first < normal.size(); first += jc::db::kRecordsPerBatch) {
      jc::bench::RawExec(raw, "BEGIN");
      const std::size_t end = std::min(normal.size(), first + jc::db::kRecordsPerBatch);
      for (std::size_t i = first; i < end; ++i) {
        const Row& r = normal[i];
        insert.Run({r.code, r.name, r.panum, r.plain, r.value});
      }
      jc::bench::RawExec(raw, "COMMIT");
    }
    jc::bench::Checkpoint(raw);
    bareReport.Add(start);
    listed = static_cast<int>(normal.size());
  }
  bareReport.iterations = state.iterations();
  if (listed != reportListed || records != reportRecords)
    state.SkipWithError("the bare loop did not see the report's records");
  if (reportNotice != (undecryptable > 0 ? jc::audit::ReportUndecryptableText(undecryptable) : ""))
    state.SkipWithError(("the report's notice differs from the bare loop's count: " + reportNotice).c_str());
}

BENCHMARK(BM_DispensingAudit)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(BM_BareDispensingAudit)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(BM_NormalDataReport)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(BM_BareNormalDataReport)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

void PrintPair(const char* what, const Totals& op, const Totals& bare, double items,
               const char* per) {
  if (op.iterations == 0 || bare.iterations == 0 || items <= 0) return;
  std::printf("%s wall: %.2f us/%s, bare loop %.2f us/%s, ratio %.2f\n", what,
              op.WallPer(items) / 1000, per, bare.WallPer(items) / 1000, per,
              op.wall / op.iterations / (bare.wall / bare.iterations));
  std::printf("%s cpu:  %.2f us/%s, bare loop %.2f us/%s, ratio %.2f\n", what,
              op.CpuPer(items) / 1000, per, bare.CpuPer(items) / 1000, per,
              op.cpu / op.iterations / (bare.cpu / bare.iterations));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [kind, ms] : auditStatementMs)
    std::printf("audit statements %-24s %9.1f ms per run\n", kind.c_str(), ms);
  std::printf("audit: %d rows read, %d listed; report: %d records, %d listed\n", auditRows,
              auditListed, reportRecords, reportListed);
  PrintPair("audit ", audit, bareAudit, auditRows, "row");
  PrintPair("audit ", audit, bareAudit, auditListed, "listed row");
  PrintPair("report", report, bareReport, reportRecords, "record");
  return 0;
}
