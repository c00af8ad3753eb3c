// Program entry: a command runs headless; without one the window opens.
#include <iostream>

#include "app/Cli.h"
#include "app/ProgramConsole.h"
#ifdef JC_WITH_GUI
#include "app/RunWindow.h"
#endif

int main(int argc, char** argv) {
  jc::app::PrepareConsole();
  // The command line in UTF-8, whatever the system keeps it in.
  std::vector<std::string> arguments = jc::app::ProgramArguments(argc, argv);
  // The char* array points into the strings of arguments, so that vector must outlive the parse.
  // The trailing null follows the argv convention, and count leaves it out.
  std::vector<char*> args;
  for (std::string& a : arguments) args.push_back(a.data());
  args.push_back(nullptr);
  const int count = static_cast<int>(arguments.size());

  jc::app::CliOptions options;
  int exitCode = 0;
  // A false return ends the run at once, with the exit code the parser put in exitCode.
  if (!jc::app::ParseCommandLine(count, args.data(), options, std::cout, std::cerr, exitCode))
    return exitCode;
  if (options.command.empty()) {
#ifdef JC_WITH_GUI
    // The window checks take the raw argc and argv, not the UTF-8 copies the parser read.
    if (!jc::app::WindowCanOpen(argc, argv)) {
      std::cerr << "jumincheck: "
                << jc::app::Tr("no display to open the window on (DISPLAY is not set); give a command instead (see --help)",
                               "창을 열 디스플레이가 없습니다 (DISPLAY가 설정되지 않음); 대신 명령을 주십시오 (--help 참고)")
                << '\n';
      return jc::app::kExitUsage;
    }
    return jc::app::RunWindow(argc, argv, jc::PathMapper(options.root), options.technician);
#else
    std::cerr << "jumincheck: "
              << jc::app::Tr("built without the window; give a command (see --help)",
                             "창 없이 빌드되었습니다; 명령을 주십시오 (--help 참고)")
              << '\n';
    return jc::app::kExitUsage;
#endif
  }
  // Any non-empty command runs headless, with or without the window built in.
  return jc::app::RunCommand(options, std::cout, std::cerr);
}
