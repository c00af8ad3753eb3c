// The INI file: where it was looked for, and the database its PATH names.
#include <string>

#include "db/EmbeddedStore.h"
#include "health/Checks.h"

namespace jc::health {

namespace {

// How the folder that stands for C:\ is given, for the lines that say where
// a file was looked for.
std::string RootAdvice(const Setup& setup, const Report& r) {
  if (setup.paths.Root().empty())
    return r.T("the fixed paths under C:\\ were used; give the folder that stands for C:\\ with --root DIR or "
               "JUMINCHECK_ROOT",
               "C:\\ 아래 고정 경로를 봤습니다; C:\\를 대신할 폴더를 --root DIR 또는 JUMINCHECK_ROOT로 주십시오");
  return r.T("the folder standing for C:\\ is " + setup.paths.Root() + "; give the right one with --root DIR or "
             "JUMINCHECK_ROOT",
             "C:\\를 대신하는 폴더는 " + setup.paths.Root() + "입니다; 맞는 폴더를 --root DIR 또는 JUMINCHECK_ROOT로 "
             "주십시오");
}

}  // namespace

// Returns true only when the file was found and its PATH is non-empty; RunDoctor takes that as
// hostKnown and runs no database check without it.
bool CheckIni(const Setup& setup, Report& r) {
  if (!setup.iniFound) {
    r.Fail("ini.file", r.T("no INI file at " + setup.iniFile, "INI 파일이 없습니다: " + setup.iniFile),
           r.T("put TELVARO\\TELVARO.ini with [DATAPATH] PATH=host there, or ", "그 자리에 [DATAPATH] PATH=호스트가 든 "
               "TELVARO\\TELVARO.ini를 두거나, ") + RootAdvice(setup, r));
    // The missing file is the reason the PATH line cannot be checked, so that line is marked not
    // checked and names ini.file as its cause.
    r.NotChecked("ini.path", "ini.file");
    return false;
  }
  r.Ok("ini.file", r.T("found at " + setup.iniFile, "찾음: " + setup.iniFile));
  // An empty PATH counts as missing; ini.path itself fails here, so no later line is marked.
  if (!setup.pathValue || setup.pathValue->empty()) {
    r.Fail("ini.path",
           r.T("the INI file has no [DATAPATH] PATH", "INI 파일에 [DATAPATH] PATH 값이 없습니다"),
           r.T("add a section [DATAPATH] with PATH=the database host (or sqlite:FOLDER for an embedded store)",
               "[DATAPATH] 절에 PATH=데이터베이스 호스트(내장 저장소는 sqlite:폴더)를 적으십시오"));
    return false;
  }
  const std::string prefix(db::kEmbeddedStorePrefix);
  // rfind(prefix, 0) == 0 only tests whether host begins with the prefix; when it does, the prefix
  // is cut off so the line names the store's folder.
  if (setup.host.rfind(prefix, 0) == 0)
    r.Ok("ini.path", r.T("[DATAPATH] PATH names the embedded store in " + setup.host.substr(prefix.size()),
                         "[DATAPATH] PATH: 내장 저장소 " + setup.host.substr(prefix.size())));
  else
    r.Ok("ini.path", r.T("[DATAPATH] PATH names the host " + setup.host + " (instance QUINSET)",
                         "[DATAPATH] PATH: 호스트 " + setup.host + " (인스턴스 QUINSET)"));
  return true;
}

}  // namespace jc::health
