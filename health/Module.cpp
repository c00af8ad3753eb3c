// The crypto module: the file, its bitness against the program's, the load
// with its twelve entry points, and, once the database is open, the key
// table and a round trip of a test value under the stored key.
#include <filesystem>
#include <system_error>

#include "common/CurrentDirectoryGuard.h"
#include "common/Shell.h"
#include "crypto/KeyStore.h"
#include "crypto/SharedObjectFile.h"
#include "health/Checks.h"

namespace jc::health {

namespace {

// The value encrypted and decrypted again: a number of the right shape that
// belongs to nobody (its check digit is wrong).
constexpr const char* kTestValue = "0001013000000";

// The error_code overload makes a path that cannot be examined read as no file instead of
// throwing; a folder also gives false.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(PathFromUtf8(path), ec);
}

}  // namespace

// The module's boxes, kept for the report instead of shown.
class QuietShell : public Shell {
 public:
  // Processing messages and sleeping do nothing, so the check never waits, and Confirm answers
  // every question with no.
  void ProcessMessages() override {}
  void Sleep(int) override {}
  void ShowMessage(const std::string& text) override { Keep(text); }
  void ShowError(const std::string& text) override { Keep(text); }
  bool Confirm(const std::string&) override { return false; }
  // The texts shown since the last call, one line.
  std::string Take() {
    // Swapping leaves kept_ empty, so each call returns only the texts kept since the call before.
    std::string text;
    text.swap(kept_);
    return text;
  }

 private:
  void Keep(std::string text) {
    // Line breaks become spaces and texts are joined with " / ": "a\nb" followed by "c" gives "a b
    // / c".
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    kept_ += (kept_.empty() ? "" : " / ") + text;
  }
  std::string kept_;
};

// The unit is given the QuietShell, so the module's messages go into it and are not shown on
// screen.
LoadedModule::LoadedModule(const Setup& setup)
    : shell(std::make_unique<QuietShell>()), unit(std::make_unique<crypto::CryptoUnit>(*shell, setup.paths)) {}

LoadedModule::~LoadedModule() = default;

// Gates run in order: file, bitness, completeness, load. Each failure marks the later lines not
// checked, with the failing key as the reason, and returns null, so CheckKeys then skips the keys
// as well.
std::unique_ptr<LoadedModule> CheckModule(const Setup& setup, Report& r) {
  const std::string& file = setup.moduleFile;
  if (!IsFile(file)) {
    r.Fail("module.file", r.T("no crypto module at " + file, "암호화 모듈이 없습니다: " + file),
           r.T("copy IndvInfmCrypto into that folder from the pharmacy program's installation, or give the folder "
               "that stands for C:\\ with --root DIR",
               "약국 프로그램 설치본의 IndvInfmCrypto를 그 폴더에 복사하거나, C:\\를 대신할 폴더를 --root DIR로 "
               "주십시오"));
    r.NotChecked("module.bits", "module.file");
    r.NotChecked("module.load", "module.file");
    return nullptr;
  }
  r.Ok("module.file", r.T("found at " + file, "찾음: " + file));

  // A result of 0 is reported as a file this system cannot load. A mismatch names both widths: a
  // 32-bit module beside a 64-bit program asks for the 32-bit build.
  const int bits = crypto::SharedObjectFileBits(file);
  const std::string program = std::to_string(crypto::kProgramBits);
  if (bits == 0) {
    r.Fail("module.bits", r.T("not a library this system loads: " + file, "이 시스템이 불러올 수 있는 라이브러리가 "
                                                                          "아닙니다: " + file),
           r.T("replace it with the module of the pharmacy program's installation",
               "약국 프로그램 설치본의 모듈로 바꾸십시오"));
    r.NotChecked("module.load", "module.bits");
    return nullptr;
  }
  if (bits != crypto::kProgramBits) {
    const std::string theirs = std::to_string(bits);
    r.Fail("module.bits",
           r.T("a " + theirs + "-bit module beside the " + program + "-bit program",
               theirs + "비트 모듈이 " + program + "비트 프로그램 옆에 있습니다"),
           r.T("use the " + theirs + "-bit build of jumincheck with this module (a program loads only modules of "
               "its own bitness)",
               "이 모듈에는 jumincheck " + theirs + "비트 빌드를 쓰십시오 (프로그램은 같은 비트의 모듈만 불러옵니다)"));
    r.NotChecked("module.load", "module.bits");
    return nullptr;
  }
  // Completeness is checked only once the width matches the program's.
  if (!crypto::IsCompleteSharedObjectFile(file)) {
    r.Fail("module.bits", r.T("the " + program + "-bit module is cut short or damaged",
                              program + "비트 모듈 파일이 잘렸거나 손상되었습니다"),
           r.T("copy the module again from the pharmacy program's installation",
               "약국 프로그램 설치본에서 모듈을 다시 복사하십시오"));
    r.NotChecked("module.load", "module.bits");
    return nullptr;
  }
  r.Ok("module.bits", r.T(program + "-bit, as the program", program + "비트, 프로그램과 같음"));

  auto module = std::make_unique<LoadedModule>(setup);
  {
    // The loader makes the module's folder current; the check leaves the
    // process as it found it.
    CurrentDirectoryGuard keep;
    // An exception from the load is treated as a failed load, so the cause is worked out below
    // from the unit's state.
    try {
      module->loaded = module->unit->LoadCryptoModule();
    } catch (const std::exception&) {
      module->loaded = false;
    }
  }
  // The load's messages are discarded; the report's wording comes from the branches below.
  module->shell->Take();
  if (module->loaded) {
    r.Ok("module.load", r.T("loaded; its 12 entry points bound and a context initialised",
                            "불러옴; 진입점 12개 연결, 컨텍스트 초기화 성공"));
    return module;
  }
  const int bound = module->unit->EntryPoints().BoundCount();
  // Three causes are told apart: the loader refused the file, an entry point was not bound, or
  // everything bound but initialisation failed.
  if (!module->unit->ModuleLoaded()) {
    r.Fail("module.load", r.T("the system's loader refused the module", "시스템 로더가 모듈을 거부했습니다"),
           r.T("copy the module again from the pharmacy program's installation; it may need libraries that are "
               "missing",
               "약국 프로그램 설치본에서 모듈을 다시 복사하십시오; 모듈이 필요로 하는 라이브러리가 없을 수 있습니다"));
  } else if (bound < crypto::TCryptoEntryPoints::Count) {
    // Name(bound) is taken as the missing entry point: with 5 bound, the name at index 5, the
    // sixth, is reported.
    const std::string name = crypto::TCryptoEntryPoints::Name(bound);
    r.Fail("module.load",
           r.T("the module has no entry point " + name + " (" + std::to_string(bound) + " of 12 found)",
               "모듈에 진입점 " + name + "이(가) 없습니다 (12개 중 " + std::to_string(bound) + "개)"),
           r.T("this is not the pharmacy's crypto module, or another version of it: copy the right one",
               "약국의 암호화 모듈이 아니거나 다른 판입니다: 맞는 모듈을 복사하십시오"));
  } else {
    r.Fail("module.load", r.T("the module's initialize failed", "모듈의 initialize가 실패했습니다"),
           r.T("copy the module again from the pharmacy program's installation",
               "약국 프로그램 설치본에서 모듈을 다시 복사하십시오"));
  }
  return nullptr;
}

// Both a connection and a loaded module are needed; otherwise keys and round trip are not checked,
// and after names the line that failed first.
void CheckKeys(LoadedModule* module, const std::string& after, db::TADOConnection* connection, Report& r) {
  if (!connection || !module) {
    r.NotChecked("module.keys", after);
    r.NotChecked("module.roundtrip", after);
    return;
  }
  crypto::CryptoUnit& unit = *module->unit;
  // The key store reaches the database through this lambda, which holds the raw pointer, so the
  // connection must outlive the module; this is why RunDoctor resets the module before returning.
  unit.CreateKeyStore([connection]() -> db::TADOConnection& { return *connection; });
  // Reads the key table, as start-up's warm-up does.
  (void)unit.EncryptJumin("");
  // The messages from that warm-up are dropped so they do not show up in the round trip's failure
  // line.
  module->shell->Take();
  const auto& keys = unit.HIRACrypto()->KeyList;
  std::string versions;
  for (const crypto::TKeyListEntry& k : keys) versions += (versions.empty() ? "" : ", ") + k.Text;
  const std::string table = "TV_BASE..HIRAEncryption";
  bool usable = false;
  // Only the last branch sets usable: a version 01 key for which WhyUnusable gives no reason. An
  // empty table and a missing version each fail with their own advice.
  if (keys.empty()) {
    r.Fail("module.keys", r.T("the key table " + table + " is empty or cannot be read",
                              "키 테이블 " + table + "이(가) 비었거나 읽을 수 없습니다"),
           r.T("restore the key table from the pharmacy's backup; without its data key no stored value can be read "
               "(create-key only on a database that holds no encrypted value yet)",
               "약국 백업에서 키 테이블을 복원하십시오; 그 데이터 키 없이는 저장값을 읽을 수 없습니다 (create-key는 "
               "암호화된 값이 아직 없는 데이터베이스에만)"));
  } else if (!unit.HIRACrypto()->FindKey(crypto::CryptoUnit::KeyVersion)) {
    r.Fail("module.keys",
           r.T("the key table holds no key of version 01 (versions: " + versions + ")",
               "키 테이블에 버전 01의 키가 없습니다 (있는 버전: " + versions + ")"),
           r.T("restore the key table from the pharmacy's backup", "약국 백업에서 키 테이블을 복원하십시오"));
  } else {
    // An empty reason means the key is usable; otherwise the reason is quoted in the failure line.
    const std::string why = unit.WhyUnusable();
    module->shell->Take();
    if (!why.empty()) {
      r.Fail("module.keys", r.T("the data key of version 01 is unusable: ", "버전 01의 데이터 키를 쓸 수 없습니다: ") + why,
             r.T("restore the key table from the pharmacy's backup", "약국 백업에서 키 테이블을 복원하십시오"));
    } else {
      usable = true;
      r.Ok("module.keys", r.T(std::to_string(keys.size()) + " key(s) in " + table + " (versions: " + versions + ")",
                              table + "에 키 " + std::to_string(keys.size()) + "개 (버전: " + versions + ")"));
    }
  }
  if (!usable) {
    r.NotChecked("module.roundtrip", "module.keys");
    return;
  }
  // A result of two characters or fewer is not decrypted; back stays empty and the comparison
  // fails.
  const std::string value = unit.EncryptJumin(kTestValue);
  const std::string back = value.size() > 2 ? unit.DecryptJumin(value) : std::string();
  // Taken after both calls, so the messages from encryption and decryption together are appended
  // in parentheses to a failure.
  const std::string boxes = module->shell->Take();
  // Success needs the exact test value back, not just a non-empty result.
  if (back == kTestValue)
    r.Ok("module.roundtrip", r.T("a test value encrypted and decrypted again with the stored key",
                                 "시험값을 저장된 키로 암호화하고 다시 복호화함"));
  else
    r.Fail("module.roundtrip",
           r.T("a test value did not come back from encryption and decryption", "시험값이 암호화·복호화 후 되돌아오지 "
                                                                                 "않았습니다") +
               (boxes.empty() ? "" : " (" + boxes + ")"),
           r.T("the module does not match the key table: copy the pharmacy's own module",
               "모듈이 키 테이블과 맞지 않습니다: 약국의 원래 모듈을 복사하십시오"));
}

}  // namespace jc::health
