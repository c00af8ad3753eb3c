#pragma once
// The technician's view's state with the longest texts its state lines can
// show (seven- and eight-digit counts, a verification that failed, a run
// stopped part way, every work table there), for the checks that every text
// fits its control.
#include "ui/TechnicianState.h"

namespace jc::test {

inline ui::TechnicianState LongestTechnicianState() {
  ui::TechnicianState steps;
  steps.mappingPresent = true;
  steps.mappingNumbers = 1234567;
  steps.lastCheckFailed = true;
  steps.runStopped = true;
  steps.tablesInRun = 23;
  steps.tablesDone = 22;
  steps.rowsToMask = 12345678;
  steps.tablesToMask = 23;
  steps.rowsMasked = 12345678;
  steps.plainRows = 12345678;
  steps.workTables = {{"TV_BASE..TEMP_MAPPING_BAK", true, 1234567},
                      {"TV_BASE..TEMP_MAPPING", true, 1234567},
                      {"TV_BASE..AAA", true, 1234567}};
  steps.journalOperations = 10;
  return steps;
}

// Label4's longest text.
inline constexpr const char* kLongestReportCounts = "읽은 기록 1234567건 / 정상데이터 1234567건";

}  // namespace jc::test
