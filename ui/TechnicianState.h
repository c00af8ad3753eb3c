#pragma once
// What the technician's view shows of the migration and the work tables, as
// plain data, and how it turns into the state lines and the enabling of the
// buttons: a step can be started only when the step before it has passed.
#include <string>
#include <vector>

#include "ui/FormModel.h"

namespace jc::ui {

struct TechnicianState {
  enum class Check { NotRun, Passed, Failed };
  struct WorkTable {
    std::string table;  // qualified
    bool present = false;
    long long plainNumbers = 0;
  };

  bool mappingPresent = false;    // TV_BASE..TEMP_MAPPING_BAK can be read
  long long mappingNumbers = 0;   // plain numbers it holds
  Check check = Check::NotRun;    // this window's last verification
  bool runStarted = false;        // this window ran the encryption
  int tablesDone = 0, tablesInRun = 0;
  long long rowsMasked = 0;
  std::vector<WorkTable> workTables;
  int journalOperations = 0;      // operations listed in the journal

  bool RunComplete() const { return runStarted && tablesDone == tablesInRun && tablesInRun > 0; }
};

// The state lines of the migration's group (one line per step and the next
// step to take).
std::string MigrationStateText(const TechnicianState& state);
// The state line of the work tables' group.
std::string WorkTablesStateText(const TechnicianState& state);

// Sets the state lines and enables what can run now: the verification once
// there is a mapping table, the encryption run only after this window's
// verification passed on it and until the run completes, the cleanup once
// there is a work table, the undo once the journal lists an operation.
void ShowTechnicianState(FormModel& form, const TechnicianState& state);

}  // namespace jc::ui
