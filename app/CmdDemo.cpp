// demo and create-store: the commands of the embedded store. demo makes a
// complete demo root (INI, crypto module, store, data key and synthetic
// pharmacy data). (A build without the store has CmdWithoutStore.cpp.)
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "app/Commands.h"
#include "common/HostPath.h"
#include "db/SqliteStore.h"
#include "demo/DemoRoot.h"

namespace jc::app {

namespace {

// Accepts only unsigned decimal digits, 1 to 19 characters, then caps at max: "250" gives 250; "",
// "-5", "1e3" and " 7" are rejected.
bool ParseNumber(const std::string& text, long long max, long long& value) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return value <= max;
}

// The crypto module built with the tool lies beside the executable.
std::string BuiltModulePath() {
  // Reads the running executable's path from /proc/self/exe; when that fails, the module is looked
  // for in the current working directory instead.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto folder = ec ? std::filesystem::current_path() : exe.parent_path();
  // The file name is IndvInfmCrypto plus the platform's shared-library suffix.
  return (folder / (std::string("IndvInfmCrypto") + SharedLibrarySuffix())).string();
}

}  // namespace

// Runs without StartUp and Finish and returns exit codes directly; the folder is made absolute
// first, so a relative one resolves against the current directory.
int CmdCreateStore(CommandContext& ctx) {
  if (ctx.args.size() != 1)
    return ctx.Usage(Tr("create-store takes one FOLDER", "create-store에는 폴더 FOLDER 하나를 주십시오"));
  try {
    db::CreateStore(std::filesystem::absolute(ctx.args[0]).string());
  } catch (const std::exception& e) {
    ctx.err << "jumincheck: create-store: " << e.what() << '\n';
    return kExitFailed;
  }
  ctx.out << "OK\n";
  return kExitOk;
}

int CmdDemo(CommandContext& ctx) {
  if (ctx.args.empty()) return ctx.Usage(Tr("demo takes a folder DIR", "demo에는 폴더 DIR을 주십시오"));
  demo::DemoRootOptions options;
  options.dir = ctx.args[0];
  options.modulePath = BuiltModulePath();
  // Options follow the folder in any order; a flag without a value, with a bad number, or not
  // known ends in usage.
  for (std::size_t i = 1; i < ctx.args.size(); ++i) {
    const std::string& a = ctx.args[i];
    long long v = 0;
    // The 100000000 cap keeps the value within int for the cast below; "--customers 200000000" is
    // rejected.
    if (a == "--customers" && i + 1 < ctx.args.size() && ParseNumber(ctx.args[i + 1], 100000000, v)) {
      options.data.customers = static_cast<int>(v);
      ++i;
    } else if (a == "--seed" && i + 1 < ctx.args.size() &&
               ParseNumber(ctx.args[i + 1], 9223372036854775807LL, v)) {
      options.data.seed = static_cast<std::uint64_t>(v);
      ++i;
    } else if (a == "--module" && i + 1 < ctx.args.size()) {
      // Overrides the module path found beside the executable.
      options.modulePath = ctx.args[++i];
    } else {
      return ctx.Usage(UnexpectedArgument(a));
    }
  }
  const ui::DateTime now = SystemNow();
  // The demo data is dated from the system clock at the time of the run.
  options.data.today = demo::Date{now.year, now.month, now.day};
  // Only their number is printed: the list would grow with the customers.
  options.data.listFindings = false;

  // The clock starts before MakeDemoRoot, so the elapsed time covers the whole build.
  const auto start = std::chrono::steady_clock::now();
  try {
    const demo::DemoSummary s = demo::MakeDemoRoot(options, ctx.shell);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long rows = 0;
    // The printed row count is the sum over every table in the summary.
    for (const auto& [table, count] : s.rowsByTable) rows += count;
    // Tenths of a second: "0.7", "12.3".
    std::ostringstream time;
    // A fixed format with one decimal place: 0.74 s prints as "0.7", 12.345 as "12.3".
    time << std::fixed << std::setprecision(1) << seconds;
    const std::string customers = std::to_string(s.customers), all = std::to_string(rows),
                      findings = std::to_string(s.findingCount);
    // The summary goes to the error stream, so nothing is written to stdout on success.
    ctx.err << Tr("demo root made in " + options.dir + ": " + customers + " customers, " + all + " rows, " +
                      findings + " customer records with a value made from a masked number, " + time.str() + " s",
                  "데모 루트를 만들었습니다: " + options.dir + ": 고객 " + customers + "명, 행 " + all +
                      "개, 마스킹된 번호로 만든 값을 가진 고객 레코드 " + findings + "건, " + time.str() + "초")
            << '\n';
  } catch (const demo::RootExists& e) {
    // An existing root gets its own message naming the path before the general handler is reached.
    ctx.err << "jumincheck: demo: "
            << Tr(e.path + " already exists: a demo root is made only in a folder without one; give another folder",
                  e.path + "이(가) 이미 있습니다: 데모 루트는 데모 루트가 없는 폴더에만 만듭니다. 다른 폴더를 주십시오")
            << '\n';
    return ctx.Finish(kExitFailed);
  } catch (const std::exception& e) {
    ctx.err << "jumincheck: demo: " << e.what() << '\n';
    return ctx.Finish(kExitFailed);
  }
  return ctx.Finish(kExitOk);
}

}  // namespace jc::app
