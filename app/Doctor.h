#pragma once
// The health check as the command line and the technician's view run it:
// its setup from the root folder (the INI file and the module as start-up
// would find them, without start-up), and its report as text.
#include <iosfwd>

#include "common/HostPath.h"
#include "health/Doctor.h"
#include "ui/ResultGrid.h"

namespace jc::app {

// What the check looks at, found as start-up finds it; korean: the language
// of the report.
health::Setup DoctorSetup(const PathMapper& paths, bool korean);

// The report for people: a line per check ("OK   ini.file: ..."), its
// what-to-do indented on the next line.
void PrintDoctorReport(const health::Report& report, std::ostream& out);
// For scripts: a tab-separated line per check: OK|WARN|FAIL, key, found,
// what to do.
void PrintDoctorTsv(const health::Report& report, std::ostream& out);
// The summary: how many lines of each status.
std::string DoctorSummary(const health::Report& report);

// The report in a grid: 상태, 항목, 내용, 할 일 (a header row, then a row per check).
void ShowDoctorReport(const health::Report& report, ui::ResultGrid& grid);

}  // namespace jc::app
