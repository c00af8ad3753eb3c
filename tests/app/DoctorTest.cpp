// The health check on an embedded demo root: all well, then one fault made
// on purpose at a time, each changing exactly the lines it should.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/Doctor.h"
#include "app/TForm1.h"
#include "common/CurrentDirectoryGuard.h"
#include "db/Connection.h"
#include "db/Names.h"
#include "db/SqliteStore.h"
#include "demo/DemoRoot.h"
#include "support/FakeShell.h"

namespace jc::app {
namespace {

namespace fs = std::filesystem;
using health::Status;

// Returns a path under the temp directory that includes the process id, so parallel test processes
// never share one; any leftover from an earlier run under the same name is removed before the path
// is handed back.
fs::path Temp(const std::string& name) {
  auto p = fs::temp_directory_path() / ("jc_doctor_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(p);
  return p;
}

// Maps each finding's key to its status; if two findings shared a key, the later one would win.
std::map<std::string, Status> Statuses(const health::Report& report) {
  std::map<std::string, Status> out;
  for (const health::Finding& f : report.Findings()) out[f.key] = f.status;
  return out;
}

std::string Dump(const health::Report& report) {
  std::string text;
  for (const health::Finding& f : report.Findings())
    text += health::StatusText(f.status, false) + " " + f.key + ": " + f.found + " | " + f.todo + "\n";
  return text;
}

// The keys whose status differs between two reports (a line present in
// only one of them counts).
std::set<std::string> Changed(const health::Report& a, const health::Report& b) {
  // Both maps are built once, so each key lookup below is a map search rather than a rescan of the
  // findings.
  const auto x = Statuses(a), y = Statuses(b);
  std::set<std::string> changed;
  for (const auto& [key, status] : x)
    if (!y.count(key) || y.at(key) != status) changed.insert(key);
  for (const auto& [key, status] : y)
    if (!x.count(key)) changed.insert(key);
  return changed;
}

// One healthy demo root is built per suite and never changed; tests that break something work on a
// recursive copy of it, so the costly build happens once.
class DoctorTest : public ::testing::Test {
 protected:
  // Thirty customers are enough to give the store several pages of dispensing records, which the
  // page-corruption fault needs.
  static void SetUpTestSuite() {
    healthy_ = Temp("healthy");
    demo::DemoRootOptions o;
    o.dir = healthy_.string();
    o.modulePath = JC_MODULE_PATH;
    o.data.customers = 30;
    test::FakeShell shell;
    CurrentDirectoryGuard keep;
    demo::MakeDemoRoot(o, shell);
  }
  static void TearDownTestSuite() { fs::remove_all(healthy_); }

  // Only the latest copy is tracked in copy_, so a test making several copies removes the earlier
  // ones itself.
  void TearDown() override {
    if (!copy_.empty()) fs::remove_all(copy_);
  }

  // Passing false gives the English report; the Korean test below passes true and expects Korean
  // text.
  static health::Report Check(const fs::path& root) {
    return health::RunDoctor(DoctorSetup(PathMapper(root.string()), false));
  }

  // A copy of the healthy root to break.
  fs::path Copy(const std::string& name) {
    // Each call replaces copy_, so TearDown cleans up only the last copy made.
    copy_ = Temp(name);
    fs::copy(healthy_, copy_, fs::copy_options::recursive);
    return copy_;
  }

  static fs::path Store(const fs::path& root) { return root / demo::kDemoStoreFolder; }
  static fs::path Module(const fs::path& root) {
    // The module's file name takes the platform's shared library suffix, so the same test finds it
    // on every platform.
    return root / "TELVARO" / "Dll" / "HIRAEncryption" / (std::string("IndvInfmCrypto") + SharedLibrarySuffix());
  }
  static std::unique_ptr<db::TADOConnection> Open(const fs::path& root) {
    auto c = std::make_unique<db::TADOConnection>();
    // The store folder is made absolute and normalised before it goes into the connection string,
    // so the connection does not depend on the working directory.
    c->ConnectionString = db::StoreConnectionString(fs::absolute(Store(root)).lexically_normal().string());
    c->Open();
    return c;
  }

  static fs::path healthy_;
  fs::path copy_;
};
// The suite-wide root is defined once here; SetUpTestSuite fills it before any test runs.
fs::path DoctorTest::healthy_;

TEST_F(DoctorTest, HealthyDemoRootIsOkEverywhere) {
  const health::Report report = Check(healthy_);
  EXPECT_FALSE(report.Failed());
  for (const health::Finding& f : report.Findings()) {
    EXPECT_EQ(f.status, Status::Ok) << Dump(report);
    EXPECT_TRUE(f.todo.empty()) << f.key;
  }
  // Every one of these keys must be present; together with the count check below, this means the
  // report has no extra or missing lines.
  for (const char* key : {"ini.file", "ini.path", "module.file", "module.bits", "module.load", "store.files",
                          "store.integrity", "db.permissions", "db.lock", "module.keys", "module.roundtrip",
                          "journal.last", "work.tables", "migration.state", "temp.space"})
    EXPECT_NE(report.Find(key), nullptr) << key << "\n" << Dump(report);
  EXPECT_EQ(report.Findings().size(), 15u) << Dump(report);
}

TEST_F(DoctorTest, KoreanReportSpeaksKorean) {
  const health::Report report = health::RunDoctor(DoctorSetup(PathMapper(healthy_.string()), true));
  ASSERT_NE(report.Find("module.roundtrip"), nullptr);
  EXPECT_NE(report.Find("module.roundtrip")->found.find("시험값"), std::string::npos);
  EXPECT_EQ(health::StatusText(Status::Warning, true), "주의");
  EXPECT_EQ(health::StatusText(Status::Failed, true), "실패");
}

// Everything after the store depends on its connection.
const std::set<std::string> kAfterStore = {"db.permissions", "db.lock",     "module.keys",    "module.roundtrip",
                                           "journal.last",   "work.tables", "migration.state"};
// Takes the set by value, so kAfterStore itself is left unchanged and each fault gets its own
// extended copy.
std::set<std::string> With(std::set<std::string> keys, std::initializer_list<const char*> more) {
  for (const char* k : more) keys.insert(k);
  return keys;
}

// One deliberate break: how to make it on a fresh copy, the exact set of keys that must differ
// from the healthy report, and the one line that must carry the given status and something to do.
struct Fault {
  const char* name;
  std::function<void(const fs::path& root)> make;
  std::set<std::string> changed;  // the keys whose lines change
  const char* failing;            // the key whose line fails (or warns) with what to do
  Status status;
};

TEST_F(DoctorTest, EachFaultChangesExactlyItsLines) {
  const health::Report healthy = Check(healthy_);
  const std::vector<Fault> faults = {
      {"no INI file", [](const fs::path& root) { fs::remove(root / "TELVARO" / "TELVARO.ini"); },
       With(kAfterStore, {"ini.file", "ini.path", "store.files", "store.integrity"}), "ini.file", Status::Failed},
      {"no PATH in the INI file",
       [](const fs::path& root) { std::ofstream(root / "TELVARO" / "TELVARO.ini") << "[OTHER]\nPATH=x\n"; },
       With(kAfterStore, {"ini.path", "store.files", "store.integrity"}), "ini.path", Status::Failed},
      {"module missing", [](const fs::path& root) { fs::remove(Module(root)); },
       {"module.file", "module.bits", "module.load", "module.keys", "module.roundtrip"}, "module.file",
       Status::Failed},
      {"module of the other bitness",
       [](const fs::path& root) {
         // An ELF header of the other class, and nothing else.
         std::string header = "\x7f" "ELF";
         // Byte 4 of an ELF header is its class, 1 for 32-bit and 2 for 64-bit; the byte written
         // is the opposite of this build's pointer size.
         header += sizeof(void*) == 8 ? '\x01' : '\x02';
         // Filler bytes after the class; the file stays an ELF header of the wrong class and
         // nothing loadable.
         header += std::string(60, '\x01');
         std::ofstream(Module(root), std::ios::binary | std::ios::trunc) << header;
       },
       {"module.bits", "module.load", "module.keys", "module.roundtrip"}, "module.bits", Status::Failed},
      {"module without an entry point",
       [](const fs::path& root) {
         // The fixture replaces the module with a library that can still be found and passes the
         // bitness check, so only module.load and the lines after it change.
         fs::copy_file(JC_FIXTURE_NO_CERTVIEW, Module(root), fs::copy_options::overwrite_existing);
       },
       {"module.load", "module.keys", "module.roundtrip"}, "module.load", Status::Failed},
      {"key table empty",
       [](const fs::path& root) { Open(root)->backend().Execute("DELETE FROM TV_BASE..HIRAEncryption"); },
       {"module.keys", "module.roundtrip"}, "module.keys", Status::Failed},
      {"key of another version",
       [](const fs::path& root) {
         auto c = Open(root);
         // The first row's key is read; at() throws if the table has no row or no column.
         const std::string key = *c->backend().Query("SELECT Encrypt FROM TV_BASE..HIRAEncryption").rows.at(0).at(0);
         // The key's last two characters are replaced by "02"; the store files stay intact, so
         // only the key and round-trip lines are expected to change.
         c->backend().Execute("UPDATE TV_BASE..HIRAEncryption SET Encrypt = '" + key.substr(0, key.size() - 2) +
                              "02'");
       },
       {"module.keys", "module.roundtrip"}, "module.keys", Status::Failed},
      {"store file missing", [](const fs::path& root) { fs::remove(Store(root) / "TV_EDISEND.db"); },
       With(kAfterStore, {"store.files", "store.integrity"}), "store.files", Status::Failed},
      {"store page corrupted",
       [](const fs::path& root) {
         // A page in the middle of the dispensing records, overwritten.
         const fs::path file = Store(root) / "TV_PRES.db";
         const auto size = fs::file_size(file);
         // At least four 4096-byte pages are required, so the middle page can never be the first,
         // which holds the database header.
         ASSERT_GT(size, 4u * 4096u);
         std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
         // Offset of the middle page: for a 40960-byte file, 40960 / 4096 / 2 = 5, so page 5
         // starts at byte 20480.
         f.seekp(static_cast<std::streamoff>((size / 4096 / 2) * 4096));
         f << std::string(4096, '\x5a');
       },
       With(kAfterStore, {"store.integrity"}), "store.integrity", Status::Failed},
      {"a work table holding plain numbers",
       [](const fs::path& root) {
         auto c = Open(root);
         // The work table is created, then a row is inserted whose PANUM_1 holds a full, unmasked
         // number; this is expected to be only a Warning, so the report must not count as failed.
         c->backend().Execute(std::string(db::names::sql::CreateAAA));
         c->backend().Execute("INSERT INTO TV_BASE..AAA (CUSCODE, PANUM, PANUM_1) VALUES ('1', '9001011******', "
                              "'9001011234568')");
       },
       {"work.tables"}, "work.tables", Status::Warning},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    const fs::path root = Copy("fault");
    fault.make(root);
    const health::Report report = Check(root);
    // Exact equality: a fault must neither spare a dependent line nor disturb an unrelated one.
    EXPECT_EQ(Changed(healthy, report), fault.changed) << Dump(report);
    const health::Finding* line = report.Find(fault.failing);
    ASSERT_NE(line, nullptr) << Dump(report);
    EXPECT_EQ(line->status, fault.status) << Dump(report);
    EXPECT_FALSE(line->todo.empty());
    // Every changed line says what to do; the dependent ones that they were
    // not checked.
    for (const std::string& key : fault.changed) {
      // A changed key can be missing from the broken report (Changed counts lines present in only
      // one report), so the lookup may return null and is skipped then.
      if (const health::Finding* f = report.Find(key)) {
        EXPECT_FALSE(f->todo.empty()) << key;
      }
    }
    // Only a Failed line fails the report; the work-table fault warns and must leave the report
    // passing.
    EXPECT_EQ(report.Failed(), fault.status == Status::Failed);
    // Each fault's copy is removed at once, because the next Copy call replaces copy_ and TearDown
    // would clean up only the last one.
    fs::remove_all(root);
  }
}

TEST_F(DoctorTest, OperationLockHeldElsewhereIsAWarningNamingTheHolder) {
  const fs::path root = Copy("lock");
  // Another session holding the lock for its operation.
  auto other = Open(root);
  // A second connection takes the operation lock first, so the doctor's own connection finds it
  // held.
  ASSERT_TRUE(other->backend().TryLockOperation());
  const health::Report report = Check(root);
  EXPECT_EQ(Changed(Check(healthy_), report), std::set<std::string>{"db.lock"}) << Dump(report);
  const health::Finding* line = report.Find("db.lock");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->status, Status::Warning);
  // The holder runs in this same process, so the line must contain this process's id.
  EXPECT_NE(line->found.find(std::to_string(::getpid())), std::string::npos) << line->found;
  other->backend().UnlockOperation();
  // Released: free again, and the check took nothing.
  EXPECT_EQ(Check(root).Find("db.lock")->status, Status::Ok);
  // The lock can be taken again after the check, so the check took it and gave it back, or never
  // took it.
  EXPECT_TRUE(other->backend().TryLockOperation());
  other->backend().UnlockOperation();
}

// The technician's view's button: the report in Grid_Main, the other grid
// and the restore's pairs cleared as by any operation replacing Grid_Main;
// the next operation has Grid_Main's columns as designed.
TEST_F(DoctorTest, TechnicianButtonShowsTheReportInGridMain) {
  CurrentDirectoryGuard keep;
  test::FakeShell shell;
  TForm1 form(shell, PathMapper(healthy_.string()));
  form.RunEvent([&] { form.FormCreate(); });
  ASSERT_TRUE(shell.errors.empty());
  form.ShowTechnicianView();
  EXPECT_TRUE(form.Btn_Doctor.visible);
  EXPECT_TRUE(form.Btn_Doctor.enabled);
  form.Grid_Sub.SetCell(1, 1, "a dispensing audit's row");
  ui::RestorePair pair;
  pair.row = 1;
  pair.preserial = "P1";
  form.RestorePairs.push_back(pair);
  form.Btn_Restore.enabled = true;
  // The designed width is read before the report fills Grid_Main, so it can be compared after a
  // later operation restores the layout.
  const int designWidth = form.Grid_Main.Column(2).width;

  form.RunEvent([&] { form.Btn_DoctorClick(); });
  EXPECT_TRUE(shell.errors.empty());
  EXPECT_EQ(form.Grid_Main.Column(0).header, "상태");
  EXPECT_EQ(form.Grid_Main.Column(3).header, "할 일");
  // Sixteen rows: one header row plus the fifteen findings of a healthy root.
  EXPECT_EQ(form.Grid_Main.RowCount(), 16);
  for (int row = 1; row < form.Grid_Main.RowCount(); ++row) EXPECT_EQ(form.Grid_Main.Cell(0, row), "OK") << row;
  EXPECT_EQ(form.Grid_Main.Cell(1, 1), "ini.file");
  EXPECT_EQ(form.Grid_Sub.Cell(1, 1), "");
  EXPECT_TRUE(form.RestorePairs.empty());
  EXPECT_FALSE(form.Btn_Restore.enabled);
  EXPECT_EQ(form.LB_Msg.caption, "점검 끝: 실패 0, 주의 0, OK 15");

  // Refreshing the journal and undoing are both expected to fill Grid_Main again, which must
  // restore the designed columns.
  form.RunEvent([&] { form.RefreshJournal(); form.Btn_UndoClick(); });
  EXPECT_EQ(form.Grid_Main.Column(2).width, designWidth);
  EXPECT_EQ(form.Grid_Main.Column(0).header, "SEQ");
  form.FormClose();
}

TEST_F(DoctorTest, TechnicianButtonWorksWhenStartUpFailed) {
  const fs::path root = Copy("button");
  // With the module and a store file removed, start-up cannot open the store; the doctor must
  // still run and report on it.
  fs::remove(Module(root));
  fs::remove(Store(root) / "TV_PRES.db");
  CurrentDirectoryGuard keep;
  test::FakeShell shell;
  TForm1 form(shell, PathMapper(root.string()));
  form.RunEvent([&] { form.FormCreate(); });
  ASSERT_FALSE(shell.errors.empty());  // start-up could not open the store
  form.ShowTechnicianView();
  shell.errors.clear();
  form.RunEvent([&] { form.Btn_DoctorClick(); });
  EXPECT_TRUE(shell.errors.empty());
  std::map<std::string, std::string> status;
  // Rows are indexed by key (column 1) with their status text (column 0), so the assertions do not
  // depend on row order.
  for (int row = 1; row < form.Grid_Main.RowCount(); ++row) status[form.Grid_Main.Cell(1, row)] = form.Grid_Main.Cell(0, row);
  EXPECT_EQ(status["module.file"], "실패");
  EXPECT_EQ(status["store.files"], "실패");
  EXPECT_EQ(status["journal.last"], "주의");
  EXPECT_EQ(status["ini.file"], "OK");
  form.FormClose();
}

}  // namespace
}  // namespace jc::app
