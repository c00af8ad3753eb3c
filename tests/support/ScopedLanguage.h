#pragma once
// Sets the locale's variables that choose the command line's language
// (LANG, with LC_ALL and LC_MESSAGES cleared) for a scope and puts them back
// afterwards. Tests that read the command line's English texts set "C", so
// that they read the same under a Korean locale (the Windows tests run under
// Wine with a Korean one).
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace jc::test {

class ScopedLanguage {
 public:
  explicit ScopedLanguage(const char* lang) {
    for (const char* n : kNames) {
      const char* v = std::getenv(n);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    Set("LC_ALL", std::nullopt);
    Set("LC_MESSAGES", std::nullopt);
    Set("LANG", lang);
  }
  ~ScopedLanguage() {
    for (std::size_t i = 0; i < saved_.size(); ++i) Set(kNames[i], saved_[i]);
  }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  static void Set(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable.
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
#endif
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace jc::test
