// journal / undo: the change journal of the repair and the restore, and the
// undo of one journaled operation.
#include <cstdlib>
#include <ostream>
#include <string>

#include "app/Commands.h"
#include "db/Query.h"

namespace jc::app {

namespace {
constexpr int kDefaultLast = 20;

bool ParseCount(const std::string& text, int& n) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  n = std::atoi(text.c_str());
  return n > 0;
}

std::string OrNull(const std::optional<std::string>& v) { return v ? *v : "NULL"; }

// An operation can only be read or undone once the journal table is there;
// before the first repair, restore or undo there is none, and the provider's
// "Invalid object name" would only say that a table is missing. False
// (having said so) when there is no journal yet; any other failure to read
// it is left to the operation, which reports the provider's text.
bool JournalThere(CommandContext& ctx) {
  TForm1& f = *ctx.form;
  bool missing = false;
  f.RunEvent([&] {
    f.Db.SqlText = "SELECT COUNT(*) AS CNT FROM " + std::string(audit::kJournalTable);
    if (!db::OpenQuery(f.Db.Ado_Qry, f.Db.SqlText))
      missing = f.Db.Ado_Qry.LastError().find("Invalid object name") != std::string::npos;
    f.Db.Ado_Qry.Close();
  });
  if (!missing) return true;
  ctx.err << "error: "
          << Tr("there is no change journal yet (" + std::string(audit::kJournalTable) +
                    "): no repair, restore or undo has been journaled on this database",
                "아직 변경 기록이 없습니다 (" + std::string(audit::kJournalTable) +
                    "): 이 데이터베이스에서 기록된 복구나 되돌리기가 없습니다")
          << '\n';
  return false;
}
}  // namespace

int CmdJournal(CommandContext& ctx) {
  int last = kDefaultLast;
  std::string id;
  if (ctx.args.size() == 2 && ctx.args[0] == "--last") {
    if (!ParseCount(ctx.args[1], last))
      return ctx.Usage(Tr("--last takes a number of operations (1 or more)",
                          "--last 다음에는 작업의 수(1 이상)를 주십시오"));
  } else if (ctx.args.size() == 1 && ctx.args[0].rfind("--", 0) != 0 && !ctx.args[0].empty()) {
    id = ctx.args[0];
  } else if (!ctx.args.empty()) {
    return ctx.Usage(Tr("journal takes --last N or one operation ID", "journal에는 --last N 또는 작업 ID 하나를 주십시오"));
  }
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  if (!id.empty() && !JournalThere(ctx)) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  f.RunEvent([&] {
    if (id.empty()) {
      PrintTsvRow({"id", "time", "machine", "user", "operation", "records"}, ctx.out);
      for (const audit::JournaledOperationSummary& op : audit::ListJournal(f.Db, last))
        PrintTsvRow({op.id, op.time, op.machine, op.user, Tr(op.name, audit::JournalKindText(op.name)),
                     std::to_string(op.records)},
                    ctx.out);
      return;
    }
    const auto records = audit::ReadJournaledOperation(f.Db, id);
    PrintTsvRow({"table", "key", "seq", "column", "before", "after", "still_written"}, ctx.out);
    for (const audit::JournaledRecord& r : records)
      PrintTsvRow({r.table, r.key1, r.key2, r.column, OrNull(r.before), OrNull(r.after), r.stillWritten ? "yes" : "no"},
                  ctx.out);
  });
  return ctx.Finish(kExitOk);
}

int CmdUndo(CommandContext& ctx) {
  std::string id;
  bool yes = false;
  for (const std::string& a : ctx.args) {
    if (a == "--yes" && !yes) yes = true;
    else if (a.rfind("--", 0) == 0 || !id.empty())
      return ctx.Usage(Tr("undo takes one operation ID and --yes", "undo에는 작업 ID 하나와 --yes를 주십시오"));
    else id = a;
  }
  if (id.empty())
    return ctx.Usage(Tr("undo takes the ID of a journaled operation (see journal)",
                        "undo에는 변경 기록에 있는 작업의 ID를 주십시오 (journal 참고)"));
  if (!ctx.CanConfirm(yes)) return ctx.Usage(NeedsYes(Tr("the undo changes stored values", "되돌리기는 저장된 값을 바꿉니다")));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  if (!JournalThere(ctx)) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  std::optional<audit::UndoResult> result;
  bool ran = false;
  f.RunEvent([&] {
    result = f.UndoJournaledOperation(id);
    ran = true;
  });
  if (!ran) return ctx.Finish(kExitFailed);
  if (!result) {
    ctx.err << "jumincheck: undo: " << NotConfirmed() << '\n';
    return ctx.Finish(kExitFailed);
  }
  ctx.Status(audit::UndoSummaryText(*result));
  return ctx.Finish(result->failed > 0 ? kExitFailed : kExitOk);
}

}  // namespace jc::app
