/*
 * Builds the health check's setup by finding the INI file, data path, store and crypto module as
 * start-up would, without running start-up. It renders a finished Report as aligned text, as
 * tab-separated lines, as a grid, or as a one-line summary of counts. Each renderer walks the
 * findings in the report's order.
 */
#include "app/Doctor.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "app/Cli.h"
#include "app/TForm1.h"
#include "crypto/CryptoUnit.h"

namespace jc::app {

health::Setup DoctorSetup(const PathMapper& paths, bool korean) {
  health::Setup setup;
  setup.paths = paths;
  setup.korean = korean;
  setup.iniFile = IniFileFor(paths);
  std::error_code ec;
  // The error_code overload gives false instead of throwing for a missing or unreadable path. The
  // data path is read only when the INI exists, and the store is resolved only when a path value
  // was found.
  setup.iniFound = std::filesystem::is_regular_file(PathFromUtf8(setup.iniFile), ec);
  if (setup.iniFound) setup.pathValue = ReadDataPath(setup.iniFile);
  if (setup.pathValue) setup.host = ResolveEmbeddedStore(*setup.pathValue, setup.iniFile);
  setup.moduleFile = paths.Map(crypto::CryptoUnit::ModuleFile);
  setup.moduleFolder = paths.Map(crypto::CryptoUnit::ModuleFolder);
  return setup;
}

void PrintDoctorReport(const health::Report& report, std::ostream& out) {
  for (const health::Finding& f : report.Findings()) {
    std::string status = health::StatusText(f.status, report.Korean());
    // The Korean words are two characters wide on a terminal: the columns
    // line up with "OK" padded to four.
    if (status == "OK") status += "  ";
    out << status << "  " << f.key << ": " << f.found << '\n';
    if (!f.todo.empty()) out << "      " << report.T("to do: ", "할 일: ") << f.todo << '\n';
  }
}

void PrintDoctorTsv(const health::Report& report, std::ostream& out) {
  for (const health::Finding& f : report.Findings())
    PrintTsvRow({health::StatusText(f.status, false), f.key, f.found, f.todo}, out);
}

std::string DoctorSummary(const health::Report& report) {
  int counts[3] = {0, 0, 0};
  // The status is cast to an index, and the text reads index 0 as OK, 1 as warnings and 2 as
  // failed, so it relies on that order of the enum.
  for (const health::Finding& f : report.Findings()) ++counts[static_cast<int>(f.status)];
  return report.T("check done: " + std::to_string(counts[2]) + " failed, " + std::to_string(counts[1]) +
                      " warnings, " + std::to_string(counts[0]) + " OK",
                  "점검 끝: 실패 " + std::to_string(counts[2]) + ", 주의 " + std::to_string(counts[1]) + ", OK " +
                      std::to_string(counts[0]));
}

void ShowDoctorReport(const health::Report& report, ui::ResultGrid& grid) {
  const auto& findings = report.Findings();
  grid.ClearNonFixed();
  // The row count is one header row plus one row per finding.
  grid.SetRowCount(static_cast<int>(findings.size()) + 1);
  // The texts are long: the columns widen for them, the others hide.
  const char* headers[] = {"상태", "항목", "내용", "할 일"};
  const int widths[] = {40, 110, 300, 300};
  // The loop runs over the grid's own column count: any column past the four gets an empty header
  // and zero width.
  for (int c = 0; c < grid.ColCount(); ++c) {
    grid.SetColumnHeader(c, c < 4 ? headers[c] : "");
    grid.SetColumnWidth(c, c < 4 ? widths[c] : 0);
  }
  int row = 1;
  for (const health::Finding& f : findings) {
    // The grid always shows the Korean status words.
    grid.SetCell(0, row, health::StatusText(f.status, true));
    grid.SetCell(1, row, f.key);
    grid.SetCell(2, row, f.found);
    grid.SetCell(3, row, f.todo);
    ++row;
  }
}

}  // namespace jc::app
