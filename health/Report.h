#pragma once
// The health check's findings: one line per check, each with its status
// (OK, a warning, a failure), a stable key for scripts, what was found and
// what to do about it, in the operator's language.
#include <string>
#include <string_view>
#include <vector>

namespace jc::health {

enum class Status { Ok, Warning, Failed };

struct Finding {
  Status status = Status::Ok;
  std::string key;    // stable, e.g. "module.bits"
  std::string found;  // what the check found
  std::string todo;   // what to do; empty when nothing
};

class Report {
 public:
  explicit Report(bool korean) : korean_(korean) {}

  bool Korean() const { return korean_; }
  // korean under a Korean report, english otherwise.
  std::string T(std::string_view english, std::string_view korean) const {
    return std::string(korean_ ? korean : english);
  }

  void Add(Status status, std::string key, std::string found, std::string todo = {});
  void Ok(std::string key, std::string found) { Add(Status::Ok, std::move(key), std::move(found)); }
  void Warn(std::string key, std::string found, std::string todo) {
    Add(Status::Warning, std::move(key), std::move(found), std::move(todo));
  }
  void Fail(std::string key, std::string found, std::string todo) {
    Add(Status::Failed, std::move(key), std::move(found), std::move(todo));
  }
  // A check that could not run because the check `after` failed before it: a
  // warning, for nothing is known of it either way.
  void NotChecked(std::string key, const std::string& after);

  // Whether any line is a failure.
  bool Failed() const;
  // The line of a key; null when there is none.
  const Finding* Find(std::string_view key) const;
  const std::vector<Finding>& Findings() const { return findings_; }

 private:
  bool korean_;
  std::vector<Finding> findings_;
};

// "OK", "주의", "실패" (English: "OK", "WARN", "FAIL").
std::string StatusText(Status status, bool korean);

}  // namespace jc::health
