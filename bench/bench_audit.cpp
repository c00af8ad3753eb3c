// Speed of the customer audit per row read, against the floor it cannot go
// below: the same work done with SQLite's and OpenSSL's own calls, nothing of
// the tool's runner or codec, timed over the same span.
//
// The store holds 100 000 masked customer records with a dispensing record in
// the audited year, one in a thousand with a value made from a masked number,
// so the audit reads them in 11 pages. The shell records the pauses between
// pages instead of sleeping, so they are excluded. After both benchmarks the
// program prints the time per row of each and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BareCodec.h"
#include "BareSqlite.h"
#include "IdleShell.h"
#include "TimingBackend.h"
#include "audit/CustomerAudit.h"
#include "common/Text.h"
#include "db/Query.h"
#include "db/SqliteStore.h"
#include "support/CodecStore.h"

namespace {

constexpr int kRows = 100000;

using jc::bench::TimingBackend;

struct Setup {
  Setup() {
    const std::string sound = store.Encrypt("8001011234567");
    const std::string bad = store.Encrypt("8001011******");
    store.InTransaction([&] {
      for (int i = 0; i < kRows; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "C%06d", i);
        store.AddPerson(code, "1", "20100101", "8001011******", "고객", i % 1000 == 7 ? bad : sound);
        store.AddDispensing(code, code, "20130301", "8001011******", "고객", sound);
      }
    });
    form.Combo_Year.items = {"2013"};
    form.Combo_Year.itemIndex = 0;
  }
  // As the window runs it: every pause and the end are idle moments.
  void Audit() {
    jc::audit::Btn_De_CustomClick(form, store.Db(), store.Codec(), paused);
    store.store.Connection().Idle();
    store.Shell().sleeps.clear();
  }
  jc::test::CodecStore store;
  jc::bench::IdleShell paused{store.Shell(), store.store.Connection()};
  jc::ui::FormModel form;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

using jc::bench::Stamp;
struct PerRow {
  double wall = 0, cpu = 0;  // nanoseconds per row
  void Add(const Stamp& start) {
    const Stamp end = Stamp::Now();
    wall += end.wall - start.wall;
    cpu += end.cpu - start.cpu;
  }
  void Finish(benchmark::IterationCount iterations) {
    wall /= static_cast<double>(iterations) * kRows;
    cpu /= static_cast<double>(iterations) * kRows;
  }
};
PerRow audit, bare;

std::map<std::string, double> auditStatementMs;

void BM_CustomerAudit(benchmark::State& state) {
  Setup& s = TheSetup();
  // Statements go through a timing layer on their way to the store.
  auto timing = std::make_unique<TimingBackend>(s.store.store.Connection().backend());
  TimingBackend* timer = timing.get();
  jc::db::TADOConnection timed;
  timed.Adopt(std::move(timing));
  jc::db::Session& db = s.store.Db();
  db.Ado_Qry.Connection = db.Ado_Exec.Connection = &timed;
  for (auto _ : state) {
    const Stamp start = Stamp::Now();
    s.Audit();
    audit.Add(start);
  }
  if (s.form.LB_Msg.caption != std::to_string(kRows) + "건 중 암호화 오입력 환자 100건 검색")
    state.SkipWithError(("unexpected result: " + s.form.LB_Msg.caption).c_str());
  audit.Finish(state.iterations());
  for (const auto& [kind, ms] : timer->ms) auditStatementMs[kind] = ms / state.iterations();
  db.Ado_Qry.Connection = db.Ado_Exec.Connection = &s.store.store.Connection();
  state.counters["per_row"] = benchmark::Counter(
      kRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The audit's work done the cheapest way, with SQLite's and OpenSSL's own
// calls on the store's connection (BareSqlite.h, BareCodec.h), timed over
// the same span as the audit: make the scratch table as the store made it
// (its definition read back from the store before the clock) and fill it in
// one statement with the year's customers, read every row, decrypt each
// value once, mark each row read by one UPDATE (prepared once, a commit
// each, as the store runs the audit's marks), with a checkpoint after every
// 10 000 marks as at the audit's page pauses; then checkpoint.
void BM_BareCustomerAudit(benchmark::State& state) {
  Setup& s = TheSetup();
  sqlite3* raw = dynamic_cast<jc::db::SqliteBackend&>(s.store.store.Connection().backend()).Handle();
  const std::vector<std::string> definition = jc::bench::TableDefinition(raw, "TV_BASE", "JUMIN_CHECK");
  if (definition.size() < 2) {
    state.SkipWithError("run the audit first: its scratch table was not found");
    return;
  }
  jc::bench::BareCodec codec(raw, s.store.Codec());

  int rows = 0, listed = 0;
  for (auto _ : state) {
    const Stamp start = Stamp::Now();
    jc::bench::MakeTable(raw, "\"TV_BASE\".\"JUMIN_CHECK\"", definition,
                        "INSERT INTO \"TV_BASE\".\"JUMIN_CHECK\"(CUSCODE, SEQ, INDATE, PANUM, PANAME, TEMPNUM, CHK) "
                        "SELECT CUSCODE, SEQ, INDATE, PANUM, PANAME, TEMPNUM, '' FROM \"TV_BASE\".\"CD_PERSON\" "
                        "WHERE substr(PANUM, -6) = '******' AND ifnull(TEMPNUM, '') <> '' AND CUSCODE IN "
                        "(SELECT CUSCODE FROM \"TV_PRES\".\"PS_MAIN\" WHERE INDATE BETWEEN '20130101' AND '20131231' "
                        "GROUP BY CUSCODE)");
    struct Key {
      std::string code, seq;
    };
    std::vector<Key> read;
    listed = 0;
    {
      jc::bench::Statement all(raw, "SELECT CUSCODE, SEQ, INDATE, PANUM, PANAME, TEMPNUM FROM \"TV_BASE\".\"JUMIN_CHECK\"");
      while (all.Row()) {
        const std::string value = all.Text(5);
        std::string plain = codec.Decrypt(value);
        if (plain.find('*') != std::string::npos) {
          // The grid shows the decryption of the trimmed value: the same
          // text unless the value ends in blanks.
          if (jc::Trim(value) != value) plain = codec.Decrypt(jc::Trim(value));
          benchmark::DoNotOptimize(plain);
          ++listed;
        }
        read.push_back({all.Text(0), all.Text(1)});
      }
    }
    jc::bench::Statement mark(raw, "UPDATE \"TV_BASE\".\"JUMIN_CHECK\" SET CHK = '1' WHERE CUSCODE = ?1 AND SEQ = ?2");
    for (std::size_t i = 0; i < read.size(); ++i) {
      mark.Run({read[i].code, read[i].seq});
      if ((i + 1) % jc::bench::kRowsPerPage == 0) jc::bench::Checkpoint(raw);
    }
    jc::bench::Checkpoint(raw);
    bare.Add(start);
    rows = static_cast<int>(read.size());
  }
  if (listed != kRows / 1000 || rows != kRows) state.SkipWithError("unexpected rows");
  bare.Finish(state.iterations());
  state.counters["per_row"] = benchmark::Counter(
      kRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CustomerAudit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareCustomerAudit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [kind, ms] : auditStatementMs)
    std::printf("audit statements %-24s %9.1f ms per run\n", kind.c_str(), ms);
  if (audit.wall > 0 && bare.wall > 0) {
    std::printf("wall: audit %.2f us/row, bare loop %.2f us/row, ratio %.2f\n", audit.wall / 1000,
                bare.wall / 1000, audit.wall / bare.wall);
    std::printf("cpu:  audit %.2f us/row, bare loop %.2f us/row, ratio %.2f\n", audit.cpu / 1000,
                bare.cpu / 1000, audit.cpu / bare.cpu);
  }
  return 0;
}
