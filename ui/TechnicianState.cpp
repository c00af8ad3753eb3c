#include "ui/TechnicianState.h"

namespace jc::ui {

namespace {

std::string N(long long n) { return std::to_string(n); }

// The table's name without its database ("TV_BASE..AAA" -> "AAA").
std::string ShortTable(const std::string& table) {
  const std::size_t dot = table.rfind('.');
  return dot == std::string::npos ? table : table.substr(dot + 1);
}

}  // namespace

std::string MigrationStateText(const TechnicianState& s) {
  std::string text = s.mappingPresent ? "① 매핑테이블: 주민번호 " + N(s.mappingNumbers) + "건"
                                      : std::string("① 매핑테이블: 없음");
  text += "\n② 검증: ";
  switch (s.check) {
    case TechnicianState::Check::NotRun: text += "이 창에서 아직 하지 않았습니다"; break;
    case TechnicianState::Check::Passed: text += "통과"; break;
    case TechnicianState::Check::Failed: text += "실패 (목록의 항목을 확인하고 매핑테이블을 다시 만드세요)"; break;
  }
  text += "\n③ 암호화진행: ";
  if (!s.runStarted) text += "이 창에서 아직 하지 않았습니다";
  else if (s.RunComplete()) text += N(s.tablesInRun) + "개 테이블 완료, " + N(s.rowsMasked) + "행 마스킹";
  else
    text += N(s.tablesInRun) + "개 중 " + N(s.tablesDone) + "개 테이블 완료 후 멈춤, " + N(s.rowsMasked) +
            "행 마스킹 (다시 진행하면 이어서 합니다)";
  text += "\n다음 단계: ";
  if (!s.mappingPresent) text += s.RunComplete() ? "없음 (이행 완료)" : "[매핑테이블 만들기]";
  else if (s.RunComplete()) text += "5. [작업 테이블 지우기]";
  else if (s.check != TechnicianState::Check::Passed) text += "[검증 시작]";
  else text += "[암호화진행] (되돌릴 수 없습니다)";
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
  form.Btn_Encrypt.enabled =
      form.Btn_Encrypt.enabled && s.mappingPresent && s.check == TechnicianState::Check::Passed && !s.RunComplete();
  bool anyWorkTable = false;
  for (const TechnicianState::WorkTable& t : s.workTables) anyWorkTable = anyWorkTable || t.present;
  form.Btn_Cleanup.enabled = anyWorkTable;
  form.Btn_Undo.enabled = s.journalOperations > 0;
}

}  // namespace jc::ui
