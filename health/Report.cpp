/*
 * Findings are kept in the order they are added; Find returns the first line with a key, Failed
 * scans every line, and StatusText names a status in either language.
 */
#include "health/Report.h"

#include <algorithm>

namespace jc::health {

void Report::Add(Status status, std::string key, std::string found, std::string todo) {
  findings_.push_back(Finding{status, std::move(key), std::move(found), std::move(todo)});
}

void Report::NotChecked(std::string key, const std::string& after) {
  Warn(std::move(key), T("not checked (" + after + " failed before it)", "확인하지 못함 (앞의 " + after + " 실패 때문)"),
       T("mend " + after + " first, then run the check again", "먼저 " + after + "을(를) 고친 뒤 다시 점검하십시오"));
}

bool Report::Failed() const {
  return std::any_of(findings_.begin(), findings_.end(), [](const Finding& f) { return f.status == Status::Failed; });
}

// The pointer points into findings_ and is invalidated by a later Add that makes the vector
// reallocate.
const Finding* Report::Find(std::string_view key) const {
  for (const Finding& f : findings_)
    if (f.key == key) return &f;
  return nullptr;
}

// Failed, and any value outside the enum, fall through to the final return.
std::string StatusText(Status status, bool korean) {
  switch (status) {
    case Status::Ok:
      return "OK";
    case Status::Warning:
      return korean ? "주의" : "WARN";
    case Status::Failed:
      break;
  }
  return korean ? "실패" : "FAIL";
}

}  // namespace jc::health
