#pragma once
// What the technician's view shows of the migration and the work tables, as
// plain data read from the database (whoever did the work, from the window
// or the command line), and how it turns into the state lines and the
// enabling of the buttons: a step can be started only when the database
// shows the step before it passed and there is work left for it.
#include <string>
#include <vector>

#include "ui/FormModel.h"

namespace jc::ui {

struct TechnicianState {
  struct WorkTable {
    std::string table;  // qualified
    bool present = false;
    long long plainNumbers = 0;
  };

  bool mappingPresent = false;    // TV_BASE..TEMP_MAPPING_BAK can be read
  long long mappingNumbers = 0;   // plain numbers it holds
  bool mappingVerified = false;   // it carries the mark of a clean verification
  bool lastCheckFailed = false;   // this window's last verification listed entries

  // The run list's numbers, from set-based counts.
  long long rowsToMask = 0;       // plain rows the run would mask now (0 without a mapping)
  int tablesToMask = 0;           // tables holding them
  long long rowsMasked = 0;       // rows masked already
  long long plainRows = 0;        // rows still holding a plain number
  int tablesUnreadable = 0;       // tables that could not be counted

  // This window's last run stopped part way (an error, or the window closed).
  bool runStopped = false;
  int tablesDone = 0, tablesInRun = 0;

  std::vector<WorkTable> workTables;
  int journalOperations = 0;      // operations listed in the journal

  // Nothing left for the run to mask: everything the mapping covers is
  // masked (with a mapping), or no plain number is left at all (without).
  bool RunComplete() const;
  bool AnyWorkTable() const;
};

// The state lines of the migration's group (one line per step and the next
// step to take).
std::string MigrationStateText(const TechnicianState& state);
// The state line of the work tables' group.
std::string WorkTablesStateText(const TechnicianState& state);

// Sets the state lines and enables what can run now: the verification once
// there is a mapping table, the encryption run once the mapping carries the
// mark of a clean verification and rows are left to mask, the cleanup once
// there is a work table, the undo once the journal lists an operation.
void ShowTechnicianState(FormModel& form, const TechnicianState& state);

}  // namespace jc::ui
