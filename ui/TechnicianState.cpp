/*
 * Turns a TechnicianState snapshot into the view's text and button states. RunLine and
 * MigrationStateText each pick one case by testing conditions in a fixed order, so an earlier
 * condition hides the later ones. RunComplete is shared by the run line and by the choice of the
 * next step. ShowTechnicianState writes the two captions and the enabled flags of the form's
 * buttons from the same fields, keeping no state between calls.
 */
#include "ui/TechnicianState.h"

namespace jc::ui {

namespace {

std::string N(long long n) { return std::to_string(n); }

// The table's name without its database ("TV_BASE..AAA" -> "AAA").
std::string ShortTable(const std::string& table) {
  const std::size_t dot = table.rfind('.');
  // A name with no dot comes back whole.
  return dot == std::string::npos ? table : table.substr(dot + 1);
}

// One line: what is left to mask and what is masked, or that it is done.
std::string RunLine(const TechnicianState& s) {
  // Unreadable tables are checked first, so their count shows even when rows are left or already
  // masked.
  if (s.tablesUnreadable > 0)
    return "셀 수 없는 테이블 " + N(s.tablesUnreadable) + "개, 남은 행 " + N(s.rowsToMask) + "행 (migration-status 참고)";
  if (s.rowsToMask > 0)
    return "남은 행 " + N(s.rowsToMask) + "행(" + N(s.tablesToMask) + "개 테이블), 마스킹된 행 " + N(s.rowsMasked) +
           "행" + (s.runStopped ? ", 멈춤" : "");
  if (s.RunComplete()) return "완료 (마스킹된 행 " + N(s.rowsMasked) + "행, 남은 행 없음)";
  if (s.mappingPresent) return "마스킹할 행이 없습니다 (마스킹된 행 " + N(s.rowsMasked) + "행)";
  if (s.rowsMasked == 0) return "아직 하지 않았습니다 (평문 주민번호 " + N(s.plainRows) + "행)";
  return "마스킹된 행 " + N(s.rowsMasked) + "행, 평문 " + N(s.plainRows) + "행 (매핑테이블 없음)";
}

}  // namespace

bool TechnicianState::RunComplete() const {
  // Example: with a mapping, 10 rows masked and none left to mask, the result is true; with 0 rows
  // masked it is false whatever else holds.
  if (tablesUnreadable > 0 || rowsMasked == 0) return false;
  return mappingPresent ? rowsToMask == 0 : plainRows == 0;
}

bool TechnicianState::AnyWorkTable() const {
  for (const WorkTable& t : workTables)
    if (t.present) return true;
  return false;
}

std::string MigrationStateText(const TechnicianState& s) {
  std::string text = s.mappingPresent ? "① 매핑테이블: 주민번호 " + N(s.mappingNumbers) + "건"
                                      : std::string("① 매핑테이블: 없음");
  text += "\n② 검증: ";
  if (!s.mappingPresent) text += "매핑테이블이 없습니다";
  else if (s.mappingVerified) text += "통과";
  else if (s.lastCheckFailed) text += "실패 (목록의 항목을 확인하고 매핑테이블을 다시 만드세요)";
  else text += "이 매핑테이블은 아직 통과하지 않았습니다";
  text += "\n③ 암호화진행: " + RunLine(s);
  text += "\n다음 단계: ";
  // The next step is picked in this order: the complete state first (the cleanup if a work table
  // exists), then a missing or failed mapping, then nothing left to mask, then an unverified
  // mapping, and otherwise the run.
  if (s.RunComplete()) text += s.AnyWorkTable() ? "5. [작업 테이블 지우기]" : "없음 (이행 완료)";
  else if (!s.mappingPresent || s.lastCheckFailed) text += "[매핑테이블 만들기]";
  else if (s.rowsToMask == 0 && s.tablesUnreadable == 0) text += "5. [작업 테이블 지우기]";
  else if (!s.mappingVerified) text += "[검증 시작]";
  else text += s.runStopped ? "[암호화진행] (멈춘 곳부터 이어서 합니다)" : "[암호화진행] (되돌릴 수 없습니다)";
  return text;
}

std::string WorkTablesStateText(const TechnicianState& s) {
  std::vector<std::string> present;
  for (const TechnicianState::WorkTable& t : s.workTables)
    if (t.present) present.push_back(ShortTable(t.table) + " " + N(t.plainNumbers) + "건");
  if (present.empty()) return "작업 테이블이 없습니다 (지울 것이 없습니다)";
  // Two lines: two tables on the first, the rest and what to do on the second.
  std::string first, second;
  for (std::size_t i = 0; i < present.size(); ++i) {
    // Example: three tables put the first two on line one and the third on line two, followed by "
    // - " and the closing note; with one or two tables the second line holds only the note.
    std::string& line = i < 2 ? first : second;
    line += (line.empty() ? "" : ", ") + present[i];
  }
  return first + "\n" + (second.empty() ? "" : second + " - ") + "암호화를 마친 뒤 지우세요";
}

void ShowTechnicianState(FormModel& form, const TechnicianState& s) {
  form.Lbl_Migration.caption = MigrationStateText(s);
  form.Lbl_WorkTables.caption = WorkTablesStateText(s);
  form.Btn_Mapping.enabled = true;
  form.Btn_Check.enabled = s.mappingPresent;
  form.Btn_DeTest.enabled = s.mappingPresent;
  // The run needs a verified mapping and rows left to mask, while the mapping button is always
  // enabled.
  form.Btn_Encrypt.enabled = s.mappingPresent && s.mappingVerified && s.rowsToMask > 0;
  form.Btn_Cleanup.enabled = s.AnyWorkTable();
  form.Btn_Undo.enabled = s.journalOperations > 0;
}

}  // namespace jc::ui
