// Speed of the three migration steps against the floors they cannot go
// below, on a store on disk with 100 000 and 1 000 000 mapping entries:
//
//   build      the encryption phase of the mapping build, against the
//              numbers read in one pass, the bare codec and the same
//              per-entry UPDATE, prepared once, in a loop;
//   verify     the whole verification, against the entries read in one
//              pass, the bare codec, the entry check and the same marking
//              UPDATE, prepared once, in a loop, and the marks cleared;
//              both floors checkpoint after every 10 000 entries, where the
//              tool pauses between its pages;
//   run        the whole table run, against UPDATE ... FROM statements
//              of the same effect written in SQLite's own dialect.
//
// The floors use SQLite's and OpenSSL's own calls (BareSqlite.h,
// BareCodec.h), nothing of the tool's runner or codec.
//
// The store holds N plain numbers in CD_PERSON and in PS_MAIN (so the
// mapping has N entries and the empty-number entry) and N/10 dashed ones in
// QORA_DATAINFO. The shell records the pauses instead of sleeping, so they
// are excluded. Times are manual (the phase itself); the program prints
// every phase beside its floor at the end.
//
// The 1 000 000 case runs each benchmark once; select a size with
// --benchmark_filter=/100000/ or /1000000/ (the names go on after the size).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareCodec.h"
#include "BareSqlite.h"
#include "IdleShell.h"
#include "db/Query.h"
#include "db/SqliteStore.h"
#include "migration/EncryptionRun.h"
#include "migration/MappingBuild.h"
#include "migration/MappingVerification.h"
#include "support/CodecStore.h"
#include "support/FakeShell.h"
#include "support/ScriptedBackend.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::string Number(long i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "8%012ld", i);
  return buf;
}
std::string Dashed(const std::string& n) { return n.substr(0, 6) + "-" + n.substr(6); }

using jc::bench::RawExec;
using jc::bench::Statement;

// Inserts rows through one prepared statement with one parameter, ?1.
void RawInsert(sqlite3* db, const std::string& sql, long rows, const std::function<std::string(long)>& value) {
  Statement insert(db, sql);
  for (long i = 0; i < rows; ++i) insert.Run({value(i)});
}

struct Setup {
  explicit Setup(long n) : n(n) {
    RawExec(Handle(), "BEGIN");
    RawInsert(Handle(), "INSERT INTO \"TV_BASE\".\"CD_PERSON\"(CUSCODE, PANUM) VALUES(?1, ?1)", n,
              [](long i) { return Number(i); });
    RawInsert(Handle(), "INSERT INTO \"TV_PRES\".\"PS_MAIN\"(PRESERIAL, PANUM) VALUES(?1, ?1)", n,
              [](long i) { return Number(i); });
    RawExec(Handle(), "COMMIT");
    RestoreQora();
    form.Btn_Encrypt.enabled = false;
    // The statements of the build's first phase, as it sends them: a build
    // against a scripted database whose count fails ends right after them.
    jc::test::ScriptedSession scripted;
    jc::test::FakeShell shell;
    jc::ui::FormModel scratch;
    jc::migration::Btn_MappingClick(scratch, scripted.db, store.Codec(), shell);
    preparation = scripted.backend->Statements();
    preparation.pop_back();  // the count
  }

  sqlite3* Handle() {
    return dynamic_cast<jc::db::SqliteBackend&>(store.store.Connection().backend()).Handle();
  }
  jc::db::Session& Db() { return store.Db(); }
  // The shell the window would hand the operations: pauses are idle moments.
  jc::Shell& Paused() { return paused; }
  void Idle() { store.store.Connection().Idle(); }

  void RestoreQora() {
    RawExec(Handle(), "BEGIN");
    RawExec(Handle(), "DELETE FROM \"TV_PRES\".\"QORA_DATAINFO\"");
    RawInsert(Handle(), "INSERT INTO \"TV_PRES\".\"QORA_DATAINFO\"(PREGNO) VALUES(?1)", n / 10,
              [](long i) { return Dashed(Number(i * 10)); });
    RawExec(Handle(), "COMMIT");
  }
  // Every table back to its plain numbers without values.
  void RestoreTables() {
    store.store.Exec("UPDATE TV_BASE..CD_PERSON SET PANUM = CUSCODE, TEMPNUM = NULL");
    store.store.Exec("UPDATE TV_PRES..PS_MAIN SET PANUM = PRESERIAL, TEMPNUM = NULL");
    RestoreQora();
  }

  long n;
  jc::test::CodecStore store;
  jc::bench::IdleShell paused{store.Shell(), store.store.Connection()};
  jc::ui::FormModel form;
  std::vector<std::string> preparation;  // the build's statements before its count
  bool built = false;
};

std::map<long, std::unique_ptr<Setup>>& Setups() {
  static std::map<long, std::unique_ptr<Setup>> setups;
  return setups;
}
Setup& TheSetup(long n) {
  auto& p = Setups()[n];
  if (!p) p = std::make_unique<Setup>(n);
  return *p;
}

// Seconds per iteration of each phase, by "phase/size".
std::map<std::string, double> timings;
void Record(const std::string& name, long n, double seconds, benchmark::State& state) {
  timings[name + "/" + std::to_string(n)] += seconds / static_cast<double>(state.max_iterations);
  state.SetIterationTime(seconds);
}

void BM_BuildEncryptionPhase(benchmark::State& state) {
  Setup& s = TheSetup(state.range(0));
  for (auto _ : state) {
    Clock::time_point start, end;
    s.form.LB_Msg.OnChanged = [&](const std::string& text) {
      if (text.find("암호화 작업") != std::string::npos) start = Clock::now();
    };
    jc::migration::Btn_MappingClick(s.form, s.Db(), s.store.Codec(), s.Paused());
    s.Idle();  // the operation's end: part of the phase, as the window runs it
    end = Clock::now();
    s.form.LB_Msg.OnChanged = nullptr;
    Record("build", s.n, Seconds(start, end), state);
  }
  s.store.Shell().sleeps.clear();
  const long long pending =
      s.store.store.Scalar("SELECT COUNT(*) FROM TV_BASE..TEMP_MAPPING_BAK WHERE ENCRYPT IS NULL");
  const long long entries = s.store.store.Scalar("SELECT COUNT(*) FROM TV_BASE..TEMP_MAPPING_BAK");
  if (pending != 0 || entries != s.n + 1) state.SkipWithError("the build left entries without a value");
  s.built = true;
}

void BM_BareEncryptAndUpdate(benchmark::State& state) {
  Setup& s = TheSetup(state.range(0));
  // The eleven counted steps and the uncounted delete of partly masked numbers.
  if (s.preparation.size() != 12) {
    state.SkipWithError("the build's first phase was not captured");
    return;
  }
  jc::db::Session& db = s.Db();
  sqlite3* raw = s.Handle();
  jc::bench::BareCodec codec(raw, s.store.Codec());
  long long updated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The mapping as the build's first phase leaves it.
    for (const std::string& sql : s.preparation) jc::db::ExecQuery(db.Ado_Exec, sql);
    state.ResumeTiming();
    // The same work done the cheapest way: the numbers read in one pass,
    // then one durable UPDATE each, prepared once and bound.
    const auto start = Clock::now();
    std::vector<std::string> numbers;
    {
      Statement read(raw, "SELECT PANUM FROM \"TV_BASE\".\"TEMP_MAPPING_BAK\" WHERE ENCRYPT IS NULL");
      while (read.Row()) numbers.push_back(read.Text(0));
    }
    Statement update(raw, "UPDATE \"TV_BASE\".\"TEMP_MAPPING_BAK\" SET ENCRYPT = ?1 WHERE PANUM = ?2");
    updated = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      updated += update.Run({codec.Encrypt(numbers[i]), numbers[i]});
      if ((i + 1) % jc::bench::kRowsPerPage == 0) jc::bench::Checkpoint(raw);
    }
    jc::bench::Checkpoint(raw);
    Record("build floor", s.n, Seconds(start, Clock::now()), state);
  }
  if (updated != s.n) state.SkipWithError("the floor did not give every entry its value");
}

void BM_Verification(benchmark::State& state) {
  Setup& s = TheSetup(state.range(0));
  if (!s.built) {
    state.SkipWithError("run the build benchmark of this size first");
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    jc::migration::VerifyMapping(s.form, s.Db(), s.store.Codec(), s.Paused());
    s.Idle();
    Record("verify", s.n, Seconds(start, Clock::now()), state);
  }
  s.store.Shell().sleeps.clear();
  if (!s.form.Btn_Encrypt.enabled) state.SkipWithError(("verification failed: " + s.form.LB_Msg.caption).c_str());
}

void BM_BareDecryptAndMark(benchmark::State& state) {
  Setup& s = TheSetup(state.range(0));
  if (!s.built) {
    state.SkipWithError("run the build benchmark of this size first");
    return;
  }
  sqlite3* raw = s.Handle();
  jc::bench::BareCodec codec(raw, s.store.Codec());
  struct Entry {
    std::string number, value;
  };
  long passed = 0;
  long long marked = 0;
  for (auto _ : state) {
    // The same work done the cheapest way: every entry read in one pass,
    // checked, and marked by one durable UPDATE each; then the marks
    // cleared, as a verification leaves them.
    passed = 0;
    marked = 0;
    const auto start = Clock::now();
    std::vector<Entry> entries;
    {
      Statement read(raw, "SELECT PANUM, ENCRYPT FROM \"TV_BASE\".\"TEMP_MAPPING_BAK\"");
      while (read.Row()) entries.push_back({read.Text(0), read.Text(1)});
    }
    Statement mark(raw, "UPDATE \"TV_BASE\".\"TEMP_MAPPING_BAK\" SET CHECKFLG = '1' WHERE PANUM = ?1");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      if (i % jc::bench::kRowsPerPage == 0 && i > 0) jc::bench::Checkpoint(raw);
      // A sound entry: a value beyond its version, a number without '*'
      // that the value decrypts back to.
      passed += e.value.size() > 2 && e.number.find('*') == std::string::npos && codec.Decrypt(e.value) == e.number;
      marked += mark.Run({e.number});
    }
    RawExec(raw, "UPDATE \"TV_BASE\".\"TEMP_MAPPING_BAK\" SET CHECKFLG = NULL");
    jc::bench::Checkpoint(raw);
    Record("verify floor", s.n, Seconds(start, Clock::now()), state);
  }
  if (passed != s.n + 1 || marked != s.n + 1) state.SkipWithError("entries failed or were not marked");
}

void BM_TableRun(benchmark::State& state) {
  Setup& s = TheSetup(state.range(0));
  if (!s.built) {
    state.SkipWithError("run the build benchmark of this size first");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    s.RestoreTables();
    s.form.Btn_Encrypt.enabled = true;
    state.ResumeTiming();
    const auto start = Clock::now();
    jc::migration::Btn_EncryptClick(s.form, s.Db(), s.Paused());
    s.Idle();
    Record("run", s.n, Seconds(start, Clock::now()), state);
  }
  s.store.Shell().sleeps.clear();
  if (s.form.Gauge1.Progress() != 23) state.SkipWithError(("run failed: " + s.form.LB_Msg.caption).c_str());
  const long long masked = s.store.store.Scalar(
      "SELECT COUNT(*) FROM TV_PRES..QORA_DATAINFO WHERE RIGHT(PREGNO,6) = '******' AND TEMPNUM IS NOT NULL");
  if (masked != s.n / 10) state.SkipWithError("QORA_DATAINFO not masked");
}

void BM_BareRunStatements(benchmark::State& state) {
  Setup& s = TheSetup(state.range(0));
  if (!s.built) {
    state.SkipWithError("run the build benchmark of this size first");
    return;
  }
  // Each table's number columns, written by hand in SQLite's own dialect:
  // the unmasked numbers without a value get their mapping's value and are
  // masked, the dashed ones keeping their layout.
  std::vector<std::string> statements;
  const std::string mapping = "\"TV_BASE\".\"TEMP_MAPPING_BAK\" AS T2";
  for (const auto& entry : jc::migration::RunList()) {
    const std::string table(entry.table);
    const std::size_t dots = table.find("..");
    const std::string target = "\"" + table.substr(0, dots) + "\".\"" + table.substr(dots + 2) + "\" AS T1";
    for (const jc::migration::NumberColumn& c : jc::migration::NumberColumns(table)) {
      const std::string p(c.plain), e(c.value), tp = "T1." + std::string(c.plain);
      if (!c.dashed) {
        statements.push_back("UPDATE " + target + " SET " + e + " = T2.ENCRYPT, " + p +
                             " = substr(T2.PANUM, 1, 7) || '******' FROM " + mapping + " WHERE " + tp +
                             " = T2.PANUM AND substr(" + tp + ", -6) <> '******' AND T1." + e + " IS NULL");
      } else {
        const std::string digits = "replace(" + tp + ", '-', '')";
        statements.push_back("UPDATE " + target + " SET " + e + " = T2.ENCRYPT, " + p + " = (CASE WHEN length(" +
                             tp + ") = 14 AND substr(" + tp + ", 7, 1) = '-' AND instr(substr(" + tp +
                             ", 1, 6), '-') = 0 THEN substr(" + tp + ", 1, 8) ELSE substr(T2.PANUM, 1, 7) END) || "
                             "'******' FROM " + mapping + " WHERE " + digits + " = T2.PANUM AND substr(" + digits +
                             ", -6) <> '******' AND T1." + e + " IS NULL");
      }
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    s.RestoreTables();
    state.ResumeTiming();
    const auto start = Clock::now();
    for (const std::string& sql : statements) RawExec(s.Handle(), sql);
    jc::bench::Checkpoint(s.Handle());
    Record("run floor", s.n, Seconds(start, Clock::now()), state);
  }
  // The same rows masked as by the run.
  const long long masked = s.store.store.Scalar(
      "SELECT COUNT(*) FROM TV_PRES..QORA_DATAINFO WHERE RIGHT(PREGNO,6) = '******' AND TEMPNUM IS NOT NULL");
  const long long people = s.store.store.Scalar(
      "SELECT COUNT(*) FROM TV_BASE..CD_PERSON WHERE RIGHT(PANUM,6) = '******' AND TEMPNUM IS NOT NULL");
  const long long records = s.store.store.Scalar(
      "SELECT COUNT(*) FROM TV_PRES..PS_MAIN WHERE RIGHT(PANUM,6) = '******' AND TEMPNUM IS NOT NULL");
  if (masked != s.n / 10 || people != s.n || records != s.n) state.SkipWithError("the floor did not mask every number");
}

void Register(long n, int iterations) {
  for (auto [name, fn] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"BM_BuildEncryptionPhase", BM_BuildEncryptionPhase},
           {"BM_BareEncryptAndUpdate", BM_BareEncryptAndUpdate},
           {"BM_Verification", BM_Verification},
           {"BM_BareDecryptAndMark", BM_BareDecryptAndMark},
           {"BM_TableRun", BM_TableRun},
           {"BM_BareRunStatements", BM_BareRunStatements}})
    benchmark::RegisterBenchmark(name, fn)
        ->Arg(n)
        ->Iterations(iterations)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register(100000, 3);
  Register(1000000, 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (long n : {100000L, 1000000L}) {
    for (const char* phase : {"build", "verify", "run"}) {
      const std::string key = std::string(phase) + "/" + std::to_string(n);
      const std::string floorKey = std::string(phase) + " floor/" + std::to_string(n);
      if (!timings.count(key) || !timings.count(floorKey)) continue;
      const double t = timings[key], f = timings[floorKey];
      std::printf("%-7s %8ld entries: %8.2f s (%6.2f us/entry), floor %8.2f s (%6.2f us/entry), ratio %.2f\n",
                  phase, n, t, t * 1e6 / static_cast<double>(n), f, f * 1e6 / static_cast<double>(n), t / f);
    }
  }
  Setups().clear();
  return 0;
}
