// audit-customers / history / repair: the customer audit, the history view
// and the repair, headless.
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "audit/HistoryView.h"

namespace jc::app {

// Accepts exactly eight digits as YYYYMMDD with time zero; date is written even when the function
// then returns false. "00000101" fails the year test.
bool ParseDate(const std::string& text, ui::DateTime& date) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  date = ui::DateTime{std::atoi(text.substr(0, 4).c_str()), std::atoi(text.substr(4, 2).c_str()),
                      std::atoi(text.substr(6, 2).c_str()), 0, 0, 0};
  // A date that exists in the calendar: 20240229 does, 20230229 and 20240431 do not.
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) return false;
  // Gregorian rule: 2024 and 2000 are leap years, 1900 and 2023 are not.
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Months index the table from 0; February gets 29 only in a leap year, so 20240229 passes and
  // 20230229 fails.
  return date.day <= kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
}

// Compares the date parts only; equal dates are not "before", so a --from equal to --to is
// accepted.
bool DateBefore(const ui::DateTime& a, const ui::DateTime& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

namespace {

// At most nine digits, so atoi cannot overflow an int (999999999 fits). Zero is refused, since row
// 1 is the first row below the header.
bool ParseRow(const std::string& text, int& row) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  row = std::atoi(text.c_str());
  return row >= 1;
}

// Lists the code in Grid_Main's row 1, as an audit would, and clicks it.
void ShowHistory(TForm1& f, const std::string& code) {
  f.Grid_Main.ClearNonFixed();
  // Two rows: the fixed header and the single listed customer.
  f.Grid_Main.SetRowCount(2);
  f.Grid_Main.SetCell(1, 1, code);  // the name cell must not be empty for the view to run
  // Column 5 carries the code the history view looks up; clicking row 1 then runs the same handler
  // as the window.
  f.Grid_Main.SetCell(5, 1, code);
  f.Grid_Main.SetCurrentRow(1);
  f.RunEvent([&f] { f.Grid_MainClickCell(1, 1); });
}

// The history view found no record of the code at all (its status line
// says so): an error of the command, said on stderr.
bool NoSuchCustomer(CommandContext& ctx, const std::string& code, const char* command) {
  // Detects the case by comparing the status caption with the view's own text for this code; when
  // an error box was shown, that error stands and this returns false.
  if (ctx.shell.ErrorShown() || ctx.form->LB_Msg.caption != audit::NoSuchCustomerText(code)) return false;
  ctx.err << "jumincheck: " << command << ": "
          << Tr("there is no customer with the code '" + code + "' (no customer record, no dispensing record)",
                audit::NoSuchCustomerText(code))
          << '\n';
  return true;
}

}  // namespace

int CmdAuditCustomers(CommandContext& ctx) {
  std::optional<std::string> year;
  std::optional<ui::DateTime> from, to;
  // A --year, --from or --to as the last argument has no value and falls to the else branch as an
  // unexpected argument.
  for (std::size_t i = 0; i < ctx.args.size(); ++i) {
    const std::string& a = ctx.args[i];
    const bool hasValue = i + 1 < ctx.args.size();
    if (a == "--year" && hasValue) {
      year = ctx.args[++i];
    } else if ((a == "--from" || a == "--to") && hasValue) {
      ui::DateTime d;
      if (!ParseDate(ctx.args[i + 1], d)) return ctx.Usage(DateUsage(a));
      (a == "--from" ? from : to) = d;
      ++i;
    } else {
      return ctx.Usage(UnexpectedArgument(a));
    }
  }
  // All argument checks come before StartUp, so wrong usage opens no database and loads no module.
  if (year && (from || to))
    return ctx.Usage(Tr("--year and --from/--to exclude each other", "--year와 --from/--to는 함께 쓸 수 없습니다"));
  if (from.has_value() != to.has_value()) return ctx.Usage(FromAndToTogether());
  if (from && DateBefore(*to, *from)) return ctx.Usage(FromAfterTo());
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  if (year) {
    int index = -1;
    // The year must match an entry of the form's tax-year list exactly; the last match wins.
    for (std::size_t i = 0; i < f.Combo_Year.items.size(); ++i)
      if (f.Combo_Year.items[i] == *year) index = static_cast<int>(i);
    if (index < 0) {
      const std::vector<std::string>& years = f.Combo_Year.items;
      // Printed as the last entry, "..", then the first, e.g. items {"2024","2023"} give
      // "2023..2024"; an empty list prints "-".
      const std::string range = years.empty() ? "-" : years.back() + ".." + years.front();
      return ctx.Usage(Tr("year " + *year + " is not in the tax-year list (" + range + ")",
                          *year + "년은 귀속년도 목록(" + range + ")에 없습니다"));
    }
    f.Combo_Year.itemIndex = index;
  }
  // from implies to here, since the together check above refused one without the other.
  if (from) {
    f.Chk_Day.checked = true;
    f.Dtp_Start.date = *from;
    f.Dtp_End.date = *to;
  }
  // The same button handler the window runs, with the year or day range set above.
  f.RunEvent([&f] { f.Btn_De_CustomClick(); });
  ctx.shell.EndProgress();
  PrintGrid(f.Grid_Main, ctx.out);
  ctx.Status(f.LB_Msg.caption);
  return ctx.Finish(kExitOk);
}

int CmdHistory(CommandContext& ctx) {
  if (ctx.args.size() != 1)
    return ctx.Usage(Tr("history takes one CUSCODE", "history에는 고객코드 CUSCODE 하나를 주십시오"));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  // A code with no record at all is reported as a failed command, not as an empty grid.
  ShowHistory(*ctx.form, ctx.args[0]);
  if (NoSuchCustomer(ctx, ctx.args[0], "history")) return ctx.Finish(kExitFailed);
  PrintGrid(ctx.form->Grid_Sub, ctx.out);
  return ctx.Finish(kExitOk);
}

int CmdRepair(CommandContext& ctx) {
  int row = 0;
  std::vector<std::string> args;
  bool yes = false;
  for (const std::string& a : ctx.args) {
    // A second --yes fails this test and falls into the next branch as an unexpected option.
    if (a == "--yes" && !yes) yes = true;
    else if (a.rfind("--", 0) == 0) return ctx.Usage(Tr("unexpected option '" + a + "'", "예상하지 못한 옵션 '" + a + "'"));
    else args.push_back(a);
  }
  // Exactly a code and a row number; a single-dash word such as "-x" counts as a positional
  // argument here and fails this count.
  if (args.size() != 2 || !ParseRow(args[1], row))
    return ctx.Usage(Tr("repair takes a CUSCODE and a history ROW (1, 2, ...)",
                        "repair에는 고객코드 CUSCODE와 이력의 행 번호 ROW(1, 2, ...)를 주십시오"));
  // The repair asks first, as the window does: on a terminal the operator
  // answers; without one, --yes is the answer.
  if (!ctx.CanConfirm(yes))
    return ctx.Usage(NeedsYes(Tr("the repair changes stored values", "복구는 저장된 값을 바꿉니다")));
  if (!ctx.StartUp()) return ctx.Finish(kExitFailed);
  TForm1& f = *ctx.form;
  ShowHistory(f, args[0]);
  if (ctx.shell.ErrorShown() || NoSuchCustomer(ctx, args[0], "repair")) return ctx.Finish(kExitFailed);
  // A row past the grid or with an empty column 5 is refused, and the history is printed so the
  // operator can see which rows exist.
  if (row >= f.Grid_Sub.RowCount() || f.Grid_Sub.Cell(5, row).empty()) {
    PrintGrid(f.Grid_Sub, ctx.out);
    ctx.err << "jumincheck: repair: "
            << Tr("the history of '" + args[0] + "' has no row " + std::to_string(row),
                  "'" + args[0] + "'의 이력에 " + std::to_string(row) + "행이 없습니다")
            << '\n';
    return ctx.Finish(kExitFailed);
  }
  f.Grid_Sub.SetCurrentRow(row);
  f.CustomerMode = true;  // as after a customer audit
  bool repaired = false;
  // The handler's own result decides the status, so a refused or failed repair ends with 1.
  f.RunEvent([&] { repaired = f.RepairCurrentHistoryRow(); });
  return ctx.Finish(repaired ? kExitOk : kExitFailed);
}

}  // namespace jc::app
