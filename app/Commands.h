#pragma once
// The commands of the command line, one function each (see Cli.h for their
// shared conventions).
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Cli.h"
#include "app/ConsoleShell.h"
#include "app/TForm1.h"
#include "common/HostPath.h"

namespace jc::app {

// Wrong usage found after the command line was read (a setting this build
// cannot serve): the command ends with the usage status, its text printed.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandContext {
  // terminal: where questions are answered; nullptr when there is none.
  CommandContext(const CliOptions& options, std::ostream& out, std::ostream& err, std::istream* terminal);
  ~CommandContext();

  // Makes the window's state and runs its start-up; false when start-up
  // showed an error box (the command should end with status 1). Throws
  // UsageError, before anything starts, when the INI file names an embedded
  // store and this build has none.
  // A command that needs the crypto module (see the command table) also
  // ends here, with false, when none was loaded.
  bool StartUp();
  // Whether the crypto module was loaded; when not, prints an error naming
  // the file looked for and the root, and returns false.
  bool ModuleLoaded();
  // The final status line: ends a drawn progress bar first, so that
  // "status: " starts its own line.
  void Status(const std::string& text);
  // Prints why and the command's usage; returns the usage status.
  int Usage(const std::string& why);
  // The exit status: failed when an error box was shown.
  int Finish(int status);
  // A command that changes stored values asks first: --yes (yes) answers its
  // questions in advance; otherwise they are asked on the terminal. False
  // when there is neither: the command then ends with the usage status
  // before it starts anything.
  bool CanConfirm(bool yes);

  const CliOptions& options;
  const std::vector<std::string>& args;
  std::ostream& out;
  std::ostream& err;
  ConsoleShell shell;
  PathMapper paths;
  std::unique_ptr<TForm1> form;
};

// The name of a command's operation as its progress bar shows it: the
// command's name, or in Korean the window button's caption.
std::string OperationLabel(const std::string& command);

// Usage texts several commands share, in the operator's language (Tr).
std::string UnexpectedArgument(const std::string& argument);
std::string DateUsage(const std::string& option);  // "--from takes a date YYYYMMDD that exists"
std::string FromAndToTogether();
std::string FromAfterTo();
std::string NoArguments(const std::string& command);
// A command that changes stored values, run without a terminal and without
// --yes: what it changes, then that --yes is needed.
std::string NeedsYes(const std::string& what);
// A question answered No: "not confirmed; nothing was changed".
std::string NotConfirmed();
// That this build has no embedded store.
std::string NoEmbeddedStore();

// A date argument YYYYMMDD; false when it is not one.
bool ParseDate(const std::string& text, ui::DateTime& date);
// True when date a comes before date b (the time of day is not compared).
bool DateBefore(const ui::DateTime& a, const ui::DateTime& b);

int CmdCreateStore(CommandContext& ctx);
int CmdSql(CommandContext& ctx);
int CmdEncrypt(CommandContext& ctx);
int CmdDecrypt(CommandContext& ctx);
int CmdCreateKey(CommandContext& ctx);
int CmdAuditCustomers(CommandContext& ctx);
int CmdHistory(CommandContext& ctx);
int CmdRepair(CommandContext& ctx);
int CmdAuditDispensing(CommandContext& ctx);
int CmdReportNormal(CommandContext& ctx);
int CmdBuildMapping(CommandContext& ctx);
int CmdVerifyMapping(CommandContext& ctx);
int CmdEncryptTables(CommandContext& ctx);
int CmdMigrationStatus(CommandContext& ctx);
int CmdCleanup(CommandContext& ctx);
int CmdDemo(CommandContext& ctx);
int CmdJournal(CommandContext& ctx);
int CmdUndo(CommandContext& ctx);
int CmdDoctor(CommandContext& ctx);

}  // namespace jc::app
