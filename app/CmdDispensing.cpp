// audit-dispensing / report-normal: the dispensing-record audits with the
// bulk restore, and the normal-data report, headless.
#include <memory>
#include <optional>
#include <ostream>

#include "app/Commands.h"
#include "db/OperationLock.h"

namespace jc::app {

int CmdAuditDispensing(CommandContext& ctx) {
  std::optional<std::string> table;
  std::optional<ui::DateTime> from, to;
  bool restore = false, yes = false;
  for (std::size_t i = 0; i < ctx.args.size(); ++i) {
    const std::string& a = ctx.args[i];
    const bool hasValue = i + 1 < ctx.args.size();
    if (a == "--table" && hasValue) {
      table = ctx.args[++i];
      if (*table != "PS_MAIN" && *table != "INS_COMPOS")
        return ctx.Usage(Tr("--table takes PS_MAIN or INS_COMPOS", "--table 다음에는 PS_MAIN 또는 INS_COMPOS를 주십시오"));
    } else if ((a == "--from" || a == "--to") && hasValue) {
      ui::DateTime d;
      if (!ParseDate(ctx.args[i + 1], d)) return ctx.Usage(DateUsage(a));
      (a == "--from" ? from : to) = d;
      ++i;
    } else if (a == "--restore") {
      restore = true;
    } else if (a == "--yes") {
      yes = true;
    } else {
      return ctx.Usage(UnexpectedArgument(a));
    }
  }
  if (!table) return ctx.Usage(Tr("--table is required", "--table이 필요합니다"));
  if (from.has_value() != to.has_value()) return ctx.Usage(FromAndToTogether());
  if (from && DateBefore(*to, *from)) return ctx.Usage(FromAfterTo());
  if (yes && !restore)
    return ctx.Usage(Tr("--yes answers the restore's question; it goes with --restore",
                        "--yes는 복구의 질문에 답합니다; --restore와 함께 씁니다"));
  // The restore asks first, as the window does: on a terminal the operator
  // answers; without one, --yes is the answer. Refused before the audit runs.
  if (restore && !ctx.CanConfirm(yes))
    return ctx.Usage(NeedsYes(Tr("the restore changes stored values", "주민번호 복구는 저장된 값을 바꿉니다")));
  // The progress is labelled with the window button's caption of this audit.
  ctx.shell.SetLabel(*table == "PS_MAIN" ? Tr("audit-dispensing PS_MAIN", "조제내역 복호화검증")
                                         : Tr("audit-dispensing INS_COMPOS", "분업예외 복호화검증"));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  // One operation lock from the audit to the end of the restore, so that no
  // other instance changes the listed records in between (the handlers take
  // it again; it is counted).
  std::unique_ptr<db::OperationLock> held;
  if (restore) {
    f.RunEvent([&] { held = std::make_unique<db::OperationLock>(f.Connection.get()); });
    if (!held) return ctx.Finish(kExitFailed);
  }
  if (from) {
    f.Chk_Day.checked = true;
    f.Dtp_Start.date = *from;
    f.Dtp_End.date = *to;
  }
  if (*table == "PS_MAIN")
    f.RunEvent([&f] { f.Btn_De_TestClick(); });
  else
    f.RunEvent([&f] { f.Btn_De_BunClick(); });
  ctx.shell.EndProgress();
  PrintGrid(f.Grid_Main, ctx.out);
  ctx.out << '\n';
  PrintGrid(f.Grid_Sub, ctx.out);
  if (!ctx.shell.ErrorShown()) ctx.Status(f.LB_Msg.caption);
  if (!restore || ctx.shell.ErrorShown()) return ctx.Finish(kExitOk);

  // The restore, as a click on Btn_Restore right after the audit, its
  // question answered by --yes or on the terminal.
  std::optional<audit::RestoreResult> restored;
  bool ran = false;
  ctx.shell.SetLabel(Tr("restore", "주민번호 복구"));
  f.RunEvent([&] {
    restored = f.RestoreDispensingPairs();
    ran = true;
  });
  // A restore that ended in an error box has said why; what it did before
  // the error stays done (the journal lists it).
  if (!ran) return ctx.Finish(kExitFailed);
  if (!restored) {
    ctx.err << "jumincheck: audit-dispensing: "
            << Tr("the restore was not confirmed; nothing was changed",
                  "주민번호 복구를 확인하지 않았습니다; 아무것도 바꾸지 않았습니다")
            << '\n';
    return ctx.Finish(kExitFailed);
  }
  const audit::RestoreResult& result = *restored;
  ctx.out << '\n';
  PrintTsvRow({"일련번호", "고객코드"}, ctx.out);
  for (const ui::RestorePair& pair : result.restored) PrintTsvRow({pair.preserial, pair.cuscode}, ctx.out);
  ctx.Status(audit::RestoreSummaryText(result));
  if (result.failed > 0) {
    const std::string failed = std::to_string(result.failed);
    ctx.err << "jumincheck: audit-dispensing: "
            << Tr(failed + " restore statement(s) failed; their rows were not restored",
                  "복구 문장 " + failed + "개가 실패했습니다; 그 행은 복구하지 않았습니다")
            << '\n';
    return ctx.Finish(kExitFailed);
  }
  return ctx.Finish(kExitOk);
}

int CmdReportNormal(CommandContext& ctx) {
  if (!ctx.args.empty()) return ctx.Usage(NoArguments("report-normal"));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  f.RunEvent([&f] { f.Button1Click(); });
  ctx.shell.EndProgress();
  // A report that did not run (refused by the operation lock, or failed)
  // has no grid and no counts to print: its box said why.
  if (ctx.shell.ErrorShown()) return ctx.Finish(kExitFailed);
  PrintGrid(f.Grid_Main, ctx.out);
  ctx.Status(f.Label4.caption);
  return ctx.Finish(kExitOk);
}

}  // namespace jc::app
