#pragma once
// The health check: reads, never writes, and says for each part of the
// place (the INI file, the crypto module, the database or the embedded
// store, the operation lock, the journal, the work tables, the migration,
// the temporary folder) whether it is fit for the tool's operations and what
// to do when it is not. It opens its own connection and loads its own copy of
// the module, step by step, so that it runs just as well when the program's
// start-up could not: a check that cannot run because one before it failed
// says so.
#include <optional>
#include <string>

#include "common/HostPath.h"
#include "health/Report.h"

namespace jc::health {

struct Setup {
  PathMapper paths;
  bool korean = false;

  // The INI file as start-up reads it.
  std::string iniFile;                    // mapped onto this machine
  bool iniFound = false;                  // the file is there
  std::optional<std::string> pathValue;   // [DATAPATH] PATH; nullopt when missing
  std::string host;                       // the value resolved: a host, or sqlite:FOLDER (absolute)

  // The crypto module's file and folder, mapped.
  std::string moduleFile;
  std::string moduleFolder;

  // Waits of the network steps (ms): the instance browser's answer, how
  // long an answer may take before it is called slow, the TCP connection.
  int browserWaitMs = 5000;
  int browserSlowMs = 1000;
  int tcpWaitMs = 3000;
};

// Runs every check in order.
Report RunDoctor(const Setup& setup);

}  // namespace jc::health
