// build-mapping / verify-mapping / encrypt-tables / migration-status: the
// migration to encrypted storage, headless.
#include <memory>
#include <ostream>
#include <string>

#include "app/Commands.h"
#include "db/Names.h"
#include "db/OperationLock.h"
#include "db/Query.h"
#include "migration/EncryptionRun.h"
#include "migration/MappingBuild.h"
#include "migration/MappingVerification.h"
#include "migration/MigrationStatus.h"
#include "migration/WorkTables.h"

namespace jc::app {

namespace {

// The entries the verification listed in Grid_Main (number and stored
// value), under a header of their own; nothing when none was listed. The
// grid's own header row belongs to the customer audit, not to this command.
void PrintListed(const ui::ResultGrid& grid, std::ostream& out) {
  bool header = false;
  for (int r = 1; r < grid.RowCount(); ++r) {
    const std::string number = grid.Cell(2, r), value = grid.Cell(3, r);
    if (number.empty() && value.empty()) continue;
    if (!header) PrintTsvRow({"PANUM", "ENCRYPT"}, out);
    header = true;
    PrintTsvRow({number, value}, out);
  }
}

void PrintStatus(CommandContext& ctx) { ctx.Status(ctx.form->LB_Msg.caption); }

// The server's error for a table that is not there (the embedded store gives
// the same): said in the operator's words instead.
bool MissingTable(const std::string& error) { return error.find("Invalid object name") != std::string::npos; }

// The mapping table must be there before it can be verified; without it the
// verification would only say that its count has no field. False (having
// said what to do) when it cannot be read.
bool MappingTableThere(CommandContext& ctx) {
  TForm1& f = *ctx.form;
  bool there = false;
  std::string why;
  f.RunEvent([&] {
    f.Db.SqlText = "SELECT COUNT(*) AS CNT FROM " + std::string(db::names::TEMP_MAPPING_BAK);
    there = db::OpenQuery(f.Db.Ado_Qry, f.Db.SqlText);
    if (!there) why = f.Db.Ado_Qry.LastError();
    f.Db.Ado_Qry.Close();
  });
  if (there || ctx.shell.ErrorShown()) return there;
  const std::string table(db::names::TEMP_MAPPING_BAK);
  if (!MissingTable(why)) {
    ctx.err << "error: "
            << Tr("the mapping table " + table + " cannot be read: " + why,
                  "매핑 테이블 " + table + "을(를) 읽을 수 없습니다: " + why)
            << '\n';
    return false;
  }
  ctx.err << "error: "
          << Tr("there is no mapping table " + table + " yet: run build-mapping first, it makes the table",
                "아직 매핑 테이블 " + table +
                    "이(가) 없습니다: 먼저 build-mapping 명령(창에서는 [매핑테이블 만들기])을 실행하십시오, 그 명령이 "
                    "테이블을 만듭니다")
          << '\n';
  return false;
}

// The run's summary on stdout: rows masked per table completed, and a total;
// a run that changed nothing says so.
void PrintMasked(CommandContext& ctx, const std::vector<migration::TableMasked>& masked) {
  if (masked.empty()) return;
  long long total = 0;
  PrintTsvRow({"table", "rows_masked"}, ctx.out);
  for (const migration::TableMasked& t : masked) {
    PrintTsvRow({t.table, std::to_string(t.rows)}, ctx.out);
    total += t.rows;
  }
  PrintTsvRow({"total", std::to_string(total)}, ctx.out);
  if (total == 0)
    ctx.err << "jumincheck: encrypt-tables: "
            << Tr("nothing was left to mask; no row was changed", "마스킹할 번호가 남아 있지 않았습니다; 바뀐 행이 없습니다")
            << '\n';
}

// The last line of migration-status: what the mapping table holds, or, when
// there is none, whether that is because the migration has not begun or
// because it is complete (no plain number left anywhere and no work table).
std::string MigrationSummary(const migration::MigrationStatusReport& report,
                             const std::vector<migration::WorkTable>& work, bool unreadable) {
  const std::string mapping(db::names::TEMP_MAPPING_BAK);
  if (report.mappingReadable) {
    const std::string count = std::to_string(report.mappingNumbers);
    return Tr("the mapping table " + mapping + " holds " + count + " plain numbers",
              "매핑 테이블 " + mapping + "에 평문 번호 " + count + "건이 있습니다");
  }
  long long plain = 0;
  for (const migration::ColumnStatus& s : report.columns) plain += s.plainToMask + s.plainStaying;
  bool workTables = false;
  for (const migration::WorkTable& w : work) workTables = workTables || w.present;
  if (plain == 0 && !workTables && !unreadable)
    return Tr("migration complete: no plain numbers left, no work tables",
              "암호화 완료: 남은 평문 번호가 없고 작업 테이블도 없습니다");
  const std::string why = MissingTable(report.mappingError) ? "" : " (" + report.mappingError + ")";
  return Tr("no mapping table " + mapping + why + ": nothing would be masked; build-mapping makes it",
            "매핑 테이블 " + mapping + "이(가) 없습니다" + why +
                ": 마스킹될 번호가 없습니다; build-mapping 명령(창에서는 [매핑테이블 만들기])이 테이블을 만듭니다");
}

// Runs the verification; true when it enabled the encryption run.
// nextStep: a clean verification names encrypt-tables as the command to run
// next (verify-mapping); encrypt-tables, which runs it itself, does not.
bool Verify(CommandContext& ctx, bool nextStep) {
  TForm1& f = *ctx.form;
  if (!MappingTableThere(ctx)) return false;
  f.RunEvent([&f] { f.Btn_CheckClick(); });
  PrintListed(f.Grid_Main, ctx.out);
  const bool passed = !ctx.shell.ErrorShown() && f.Btn_Encrypt.enabled;
  if (passed && f.LB_Msg.caption == migration::kMappingOkText) {
    // The window's text points at its button; here the next step is a command.
    ctx.shell.EndProgress();
    ctx.err << "status: 암호화 매핑 성공";
    if (nextStep) {
      const std::string command = "jumincheck --root " + ctx.paths.Root() + " encrypt-tables";
      ctx.err << Tr(": the next step is the command encrypt-tables (" + command + ")",
                    ": 다음 단계는 encrypt-tables 명령입니다 (" + command + ")");
    }
    ctx.err << '\n';
  } else {
    PrintStatus(ctx);
  }
  return passed;
}

}  // namespace

int CmdBuildMapping(CommandContext& ctx) {
  if (!ctx.args.empty()) return ctx.Usage(NoArguments("build-mapping"));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  f.RunEvent([&f] { f.Btn_MappingClick(); });
  PrintStatus(ctx);
  // What the build made: the numbers the mapping table holds.
  if (!ctx.shell.ErrorShown()) {
    std::vector<migration::WorkTable> work;
    f.RunEvent([&] { work = migration::ReadWorkTables(f.Db); });
    for (const migration::WorkTable& w : work)
      if (w.present && w.table == db::names::TEMP_MAPPING_BAK)
        ctx.Status(Tr("the mapping table holds " + std::to_string(w.plainNumbers) + " plain numbers",
                      "매핑테이블에 주민번호 " + std::to_string(w.plainNumbers) + "건이 있습니다"));
  }
  return ctx.Finish(kExitOk);
}

int CmdVerifyMapping(CommandContext& ctx) {
  if (!ctx.args.empty()) return ctx.Usage(NoArguments("verify-mapping"));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  return ctx.Finish(Verify(ctx, true) ? kExitOk : kExitFailed);
}

int CmdEncryptTables(CommandContext& ctx) {
  bool yes = false;
  for (const std::string& a : ctx.args) {
    if (a == "--yes") yes = true;
    else return ctx.Usage(UnexpectedArgument(a));
  }
  if (!ctx.CanConfirm(yes))
    return ctx.Usage(NeedsYes(Tr("the run cannot be undone", "암호화진행은 되돌릴 수 없습니다")));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  // One operation lock from the verification to the end of the run, so that
  // no other instance can change the mapping in between (the handlers take it
  // again; it is counted).
  TForm1& f = *ctx.form;
  std::unique_ptr<db::OperationLock> held;
  f.RunEvent([&] { held = std::make_unique<db::OperationLock>(f.Connection.get()); });
  if (!held) return ctx.Finish(kExitFailed);
  // Without a mapping table there is nothing to verify or run: said once.
  if (!MappingTableThere(ctx)) return ctx.Finish(kExitFailed);
  // The verification first, in this process: only a clean one enables the run.
  if (!Verify(ctx, false)) {
    ctx.err << "jumincheck: encrypt-tables: "
            << Tr("the mapping did not pass the verification; nothing was changed",
                  "매핑이 검증을 통과하지 못했습니다; 아무것도 바꾸지 않았습니다")
            << '\n';
    return ctx.Finish(kExitFailed);
  }
  // What the run would mask now: nothing left, nothing to run.
  std::vector<migration::TableMasked> left;
  if (!f.RunEvent([&] { left = migration::RowsToMask(f.Db); }) || ctx.shell.ErrorShown())
    return ctx.Finish(kExitFailed);
  const long long rows = migration::TotalRows(left);
  int tables = 0;
  for (const migration::TableMasked& t : left) tables += t.rows > 0 ? 1 : 0;
  if (rows == 0) {
    ctx.Status(Tr("nothing is left to mask: the run is already complete; nothing was changed",
                  migration::kNothingLeftToMaskText));
    return ctx.Finish(kExitOk);
  }
  if (!yes) {
    const bool korean = KoreanMessages();
    if (korean)
      ctx.err << "암호화 진행은 " << tables << "개 테이블에서 평문 주민번호 " << rows
              << "행을 마스킹하며 되돌릴 수 없습니다.\n";
    else
      ctx.err << "The run masks " << rows << " plain number(s) in " << tables << " table(s) and cannot be undone.\n";
    if (!ctx.shell.AskYes(korean)) {
      ctx.err << "jumincheck: encrypt-tables: " << NotConfirmed() << '\n';
      return ctx.Finish(kExitFailed);
    }
  }
  // Confirmed above: the handler's own question is answered Yes.
  ctx.shell.SetConfirmed(true);
  f.RunEvent([&f] { f.Btn_EncryptClick(); });
  PrintStatus(ctx);
  PrintMasked(ctx, f.LastRunMasked);
  // The gauge stands at the number of tables completed.
  const bool complete = f.Gauge1.Progress() == static_cast<int>(migration::RunList().size()) &&
                        f.Gauge1.MaxValue() == f.Gauge1.Progress();
  return ctx.Finish(complete ? kExitOk : kExitFailed);
}

int CmdMigrationStatus(CommandContext& ctx) {
  bool checkValues = false;
  for (const std::string& a : ctx.args) {
    if (a == "--check-values") checkValues = true;
    else return ctx.Usage(UnexpectedArgument(a));
  }
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  // Checking the values decrypts them.
  if (checkValues && !ctx.ModuleLoaded()) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  migration::MigrationStatusReport report;
  bool read = false;
  f.RunEvent([&] {
    report = migration::ReadMigrationStatus(f.Db, checkValues ? &f.Crypto : nullptr);
    read = true;
  });
  if (!read) return ctx.Finish(kExitFailed);
  std::vector<std::string> header = {"table",         "number_column",        "value_column",
                                     "rows",          "plain_to_mask",        "plain_staying",
                                     "partly_masked", "too_long_to_collect", "masked",
                                     "masked_without_value"};
  if (checkValues) header.push_back("masked_bad_value");
  PrintTsvRow(header, ctx.out);
  for (const migration::ColumnStatus& s : report.columns) {
    if (!s.unreadable.empty()) {
      std::vector<std::string> cells = {s.table, s.numberColumn, s.valueColumn};
      cells.resize(header.size(), "unreadable");
      PrintTsvRow(cells, ctx.out);
      continue;
    }
    std::vector<std::string> cells = {s.table,
                                      s.numberColumn,
                                      s.valueColumn,
                                      std::to_string(s.rows),
                                      std::to_string(s.plainToMask),
                                      std::to_string(s.plainStaying),
                                      std::to_string(s.partlyMasked),
                                      s.tooLongToCollect < 0 ? "-" : std::to_string(s.tooLongToCollect),
                                      std::to_string(s.masked),
                                      std::to_string(s.maskedWithoutValue)};
    if (checkValues) cells.push_back(std::to_string(s.maskedBadValue));
    PrintTsvRow(cells, ctx.out);
  }
  // Values the build cannot collect make it fail: name them, so that the
  // operator can find and correct them first.
  for (const migration::ColumnStatus& s : report.columns)
    if (s.tooLongToCollect > 0) {
      const std::string column = s.table + "." + s.numberColumn, count = std::to_string(s.tooLongToCollect),
                        length = std::to_string(migration::kMappingNumberLength);
      ctx.err << "warning: "
              << Tr(column + " holds " + count + " plain value(s) longer than " + length +
                        " characters: build-mapping cannot collect them and fails until they are corrected",
                    column + "에 " + length + "자보다 긴 평문 값이 " + count +
                        "건 있습니다: build-mapping은 이 값을 모을 수 없어 고칠 때까지 실패합니다")
              << '\n';
    }
  bool unreadable = false;
  for (const migration::ColumnStatus& s : report.columns)
    if (!s.unreadable.empty()) {
      unreadable = true;
      const std::string column = s.table + "." + s.numberColumn + " / " + s.valueColumn;
      ctx.err << "warning: "
              << Tr(column + " is unreadable (" + s.unreadable + "); the other tables are counted",
                    column + "을(를) 읽을 수 없습니다 (" + s.unreadable + "); 다른 테이블은 셌습니다")
              << '\n';
    }
  // Plain numbers left in the work tables: the mapping keeps every number
  // it masked, the report wrote decrypted full numbers.
  std::vector<migration::WorkTable> work;
  f.RunEvent([&] { work = migration::ReadWorkTables(f.Db); });
  for (const migration::WorkTable& w : work)
    if (w.present && w.plainNumbers > 0) {
      const std::string count = std::to_string(w.plainNumbers);
      ctx.err << "warning: "
              << Tr(w.table + " holds " + count +
                        " plain resident number(s); once nothing is left to mask, run cleanup to drop it",
                    w.table + "에 평문 주민번호 " + count +
                        "건이 있습니다; 마스킹할 번호가 남지 않으면 cleanup(작업 테이블 지우기)으로 지우십시오")
              << '\n';
    }
  ctx.Status(MigrationSummary(report, work, unreadable));
  return ctx.Finish(unreadable ? kExitFailed : kExitOk);
}

int CmdCleanup(CommandContext& ctx) {
  bool yes = false;
  for (const std::string& a : ctx.args) {
    if (a == "--yes") yes = true;
    else return ctx.Usage(UnexpectedArgument(a));
  }
  if (!ctx.CanConfirm(yes))
    return ctx.Usage(NeedsYes(Tr("the drop cannot be undone", "작업 테이블 지우기는 되돌릴 수 없습니다")));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  std::vector<migration::WorkTable> work;
  if (!f.RunEvent([&] { work = migration::ReadWorkTables(f.Db); }) || ctx.shell.ErrorShown())
    return ctx.Finish(kExitFailed);
  if (!yes) {
    const bool korean = KoreanMessages();
    ctx.err << Tr("cleanup drops these tables for good (refused while numbers are left to mask):\n",
                  "다음 테이블을 영구히 지웁니다 (마스킹할 번호가 남으면 거부):\n");
    for (const migration::WorkTable& w : work)
      if (w.present)
        ctx.err << "  " << w.table << " (" << w.plainNumbers
                << Tr(" plain resident numbers)\n", "건의 평문 주민번호)\n");
    if (!ctx.shell.AskYes(korean)) {
      ctx.err << "jumincheck: cleanup: "
              << Tr("not confirmed; nothing was dropped", "확인하지 않았습니다; 아무것도 지우지 않았습니다") << '\n';
      return ctx.Finish(kExitFailed);
    }
  }
  migration::CleanupResult result;
  bool done = false;
  f.RunEvent([&] {
    result = migration::DropWorkTables(f.Db, ctx.shell);
    done = true;
  });
  if (!done) return ctx.Finish(kExitFailed);
  ctx.Status(migration::CleanupDoneText(result));
  return ctx.Finish(kExitOk);
}

}  // namespace jc::app
