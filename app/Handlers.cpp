// The window's operation handlers: each hands the window's state to the
// operation it names.
#include "app/TForm1.h"
#include "app/Doctor.h"
#include "audit/CustomerAudit.h"
#include "audit/BulkRestore.h"
#include "audit/DispensingAudit.h"
#include "audit/HistoryView.h"
#include "audit/NormalDataReport.h"
#include "audit/Repair.h"
#include "db/Names.h"
#include "db/OperationLock.h"
#include "migration/EncryptionRun.h"
#include "migration/MappingBuild.h"
#include "migration/MappingVerification.h"
#include "migration/MigrationStatus.h"
#include "migration/WorkTables.h"

namespace jc::app {

audit::JournalContext TForm1::Journal() const {
  audit::JournalContext context = audit::SystemJournalContext();
  context.now = clock_;
  return context;
}

// Every operation that writes to the database holds the operation lock while
// it runs: the work tables are shared by every instance on the database.
// Every operation starts from a clean status line and an empty gauge: the
// last one's 100% does not stand for this one's progress. The health check's
// columns in Grid_Main give way to the audits' own.
void TForm1::BeginOperation() {
  LB_Msg.SetText("");
  Gauge1.SetMinValue(0);
  Gauge1.SetProgress(0);
  if (doctorColumns_) RestoreMainColumns();
  doctorColumns_ = false;
}

void TForm1::Btn_De_CustomClick() {
  BeginOperation();
  db::OperationLock lock(Connection.get());
  audit::Btn_De_CustomClick(*this, Db, Crypto, ops_);
}

// The migration: the build, the verification (two buttons, one operation)
// and the encryption run all write to the database.
// A new mapping has not been verified yet; the technician's view shows it
// (also when the build stopped part way).
void TForm1::Btn_MappingClick() {
  BeginOperation();
  db::OperationLock lock(Connection.get());
  Steps.lastCheckFailed = false;
  Btn_Encrypt.enabled = false;
  try {
    migration::Btn_MappingClick(*this, Db, Crypto, ops_);
  } catch (...) {
    RefreshTechnicianView();
    throw;
  }
  RefreshTechnicianView();
}

namespace {

// The verification's outcome: the database keeps the mark of a clean run;
// a run that listed entries is remembered here for the state line.
void Verify(TForm1& form, Shell& ops) {
  form.Steps.lastCheckFailed = false;
  try {
    migration::VerifyMapping(form, form.Db, form.Crypto, ops);
  } catch (...) {
    form.RefreshTechnicianView();
    throw;
  }
  form.Steps.lastCheckFailed = !form.Btn_Encrypt.enabled;
  form.RefreshTechnicianView();
}

}  // namespace

void TForm1::Btn_CheckClick() {
  BeginOperation();
  db::OperationLock lock(Connection.get());
  Verify(*this, ops_);
}

void TForm1::Btn_DeTestClick() {
  BeginOperation();
  db::OperationLock lock(Connection.get());
  Verify(*this, ops_);
}

// The run cannot be undone: a verified mapping is run only after a Yes that
// counts the rows it will mask, and not at all when none is left. After a
// completed run a box gives the rows masked per table.
void TForm1::Btn_EncryptClick() {
  BeginOperation();
  db::OperationLock lock(Connection.get());
  bool started = false;
  // What the technician's view shows of the run, also when it stopped part
  // way or could not start (a mapping dropped since its verification).
  const auto counted = [this, &started] {
    Steps.runStopped = started && LastRunMasked.size() < migration::RunList().size();
    Steps.tablesInRun = static_cast<int>(migration::RunList().size());
    Steps.tablesDone = static_cast<int>(LastRunMasked.size());
    RefreshTechnicianView();
  };
  try {
    if (Btn_Encrypt.enabled) {
      const std::vector<migration::TableMasked> left = migration::RowsToMask(Db);
      if (migration::TotalRows(left) == 0) {
        Btn_Encrypt.enabled = false;
        LB_Msg.SetText(migration::kNothingLeftToMaskText);
        counted();
        return;
      }
      if (!shell_.Confirm(migration::EncryptionRunQuestion(left))) return;
    }
    started = Btn_Encrypt.enabled;
    migration::Btn_EncryptClick(*this, Db, ops_, &LastRunMasked);
  } catch (...) {
    counted();
    throw;
  }
  counted();
  if (LastRunMasked.size() == migration::RunList().size())
    shell_.ShowMessage(migration::RunMaskedText(LastRunMasked));
}

// The clicked cell is not used: the view shows the history of the current
// row, which a left click has already moved to the clicked one.
void TForm1::Grid_MainClickCell(int, int) { audit::Grid_MainClickCell(*this, Db, Crypto, ops_); }

void TForm1::Grid_SubMouseDown(MouseButton button, int row) {
  if (!CustomerMode || button != MouseButton::Right || row < 1 || row >= Grid_Sub.RowCount()) return;
  BeginOperation();
  db::OperationLock lock(Connection.get());
  audit::Grid_SubMouseDown(*this, Db, Crypto, ops_, true, row, Journal());
  RefreshJournal();  // the work tables are as they were
}

void TForm1::Btn_De_TestClick() {
  BeginOperation();
  db::OperationLock lock(Connection.get());
  audit::Btn_De_TestClick(*this, Db, Crypto, ops_);
}

void TForm1::Btn_De_BunClick() {
  BeginOperation();
  db::OperationLock lock(Connection.get());
  audit::Btn_De_BunClick(*this, Db, Crypto, ops_);
}

void TForm1::Btn_RestoreClick() {
  BeginOperation();
  RestoreDispensingPairs();
}

std::optional<audit::RestoreResult> TForm1::RestoreDispensingPairs() {
  db::OperationLock lock(Connection.get());
  // Pairs to write are written only after a Yes to a question that counts
  // what will change and what will not; with nothing to write, nothing is asked.
  const bool hasPairs = (RestoreKind == "P" || RestoreKind == "B") && !RestorePairs.empty();
  if (hasPairs) {
    crypto::RequireUsableCodec(Crypto);
    const audit::RestorePlan plan = audit::PlanRestore(*this, Crypto);
    if (plan.write > 0 && !shell_.Confirm(audit::RestoreQuestion(*this, plan))) return std::nullopt;
  }
  audit::RestoreResult result = audit::Btn_RestoreClick(*this, Db, Crypto, ops_, Journal());
  RefreshJournal();
  return result;
}

void TForm1::Button1Click() {
  BeginOperation();
  db::OperationLock lock(Connection.get());
  audit::Button1Click(*this, Db, Crypto, ops_);
  RefreshTechnicianView();  // the report's table is a work table
}

namespace {
constexpr int kJournalShown = 10;
}  // namespace

void TForm1::RefreshJournal() {
  if (!TechnicianView || !Connection || !Connection->Connected()) return;
  ui::ResultGrid& grid = Grid_Journal;
  grid.ClearNonFixed();
  const auto ops = audit::ListJournal(Db, kJournalShown);
  grid.SetRowCount(ops.empty() ? 2 : static_cast<int>(ops.size()) + 1);
  int row = 1;
  for (const audit::JournaledOperationSummary& op : ops) {
    grid.SetCell(0, row, audit::JournalKindText(op.name));
    grid.SetCell(1, row, op.time);
    grid.SetCell(2, row, op.user + "@" + op.machine);
    grid.SetCell(3, row, audit::JournalChangeText(op));
    grid.SetCell(4, row, op.id);
    ++row;
  }
  // Nothing is selected after a refresh: the undo acts only on a row the
  // operator clicked.
  grid.SetCurrentRow(1);
  journalSelectedRow_ = 0;
  Steps.journalOperations = static_cast<int>(ops.size());
  ui::ShowTechnicianState(*this, Steps);
}

void TForm1::RefreshTechnicianView() {
  if (!TechnicianView || !Connection || !Connection->Connected()) return;
  Steps.workTables.clear();
  Steps.mappingPresent = false;
  Steps.mappingNumbers = 0;
  for (const migration::WorkTable& w : migration::ReadWorkTables(Db)) {
    Steps.workTables.push_back({w.table, w.present, w.plainNumbers});
    if (w.table == db::names::TEMP_MAPPING_BAK) {
      Steps.mappingPresent = w.present;
      Steps.mappingNumbers = w.plainNumbers;
    }
  }
  Steps.mappingVerified = Steps.mappingPresent && migration::MappingVerified(Db);
  if (!Steps.mappingPresent) Steps.lastCheckFailed = false;
  // The run list's counts, as the status report reads them.
  const migration::MigrationStatusReport status = migration::ReadMigrationStatus(Db, nullptr);
  Steps.rowsToMask = Steps.rowsMasked = Steps.plainRows = 0;
  Steps.tablesToMask = Steps.tablesUnreadable = 0;
  std::string lastToMask, lastUnreadable;
  for (const migration::ColumnStatus& c : status.columns) {
    if (!c.unreadable.empty()) {
      if (c.table != lastUnreadable) ++Steps.tablesUnreadable;
      lastUnreadable = c.table;
      continue;
    }
    Steps.rowsToMask += c.plainToMask;
    Steps.rowsMasked += c.masked;
    Steps.plainRows += c.plainToMask + c.plainStaying;
    if (c.plainToMask > 0 && c.table != lastToMask) ++Steps.tablesToMask;
    if (c.plainToMask > 0) lastToMask = c.table;
  }
  if (Steps.rowsToMask == 0) Steps.runStopped = false;
  RefreshJournal();
}

void TForm1::Grid_JournalClickCell(int, int row) {
  journalSelectedRow_ = row >= 1 && row < Grid_Journal.RowCount() && !Grid_Journal.Cell(4, row).empty() ? row : 0;
}

void TForm1::Btn_UndoClick() {
  BeginOperation();
  const std::string id = journalSelectedRow_ > 0 ? Grid_Journal.Cell(4, journalSelectedRow_) : std::string();
  if (id.empty()) {
    shell_.ShowMessage(kUndoNothingSelected);
    return;
  }
  UndoJournaledOperation(id);
  RefreshJournal();
}

void TForm1::Btn_CleanupClick() {
  BeginOperation();
  db::OperationLock lock(Connection.get());
  const auto work = migration::ReadWorkTables(Db);
  if (!shell_.Confirm(migration::CleanupQuestionText(work))) return;
  try {
    const migration::CleanupResult done = migration::DropWorkTables(Db, ops_);
    RefreshTechnicianView();
    shell_.ShowMessage(migration::CleanupDoneText(done));
  } catch (...) {
    RefreshTechnicianView();
    throw;
  }
}

void TForm1::Btn_DoctorClick() {
  BeginOperation();
  LB_Msg.SetText("점검 중....");
  shell_.ProcessMessages();
  const health::Report report = health::RunDoctor(DoctorSetup(paths_, true));
  // Replacing Grid_Main's list drops Grid_Sub's and the restore's pairs.
  CustomerMode = false;
  ShowDoctorReport(report, Grid_Main);
  doctorColumns_ = true;
  LB_Msg.SetText(DoctorSummary(report));
}

std::optional<audit::UndoResult> TForm1::UndoJournaledOperation(const std::string& id) {
  db::OperationLock lock(Connection.get());
  return audit::UndoJournaledOperation(Db, ops_, id, Journal());
}

bool TForm1::RepairCurrentHistoryRow() {
  if (!CustomerMode) return false;
  db::OperationLock lock(Connection.get());
  return audit::RepairCurrentRow(*this, Db, Crypto, ops_, Journal()) == audit::RepairOutcome::Done;
}

}  // namespace jc::app
