#pragma once
// The database state an operation works with, owned by the main window:
// the SQL text being built and the two query objects.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "db/Query.h"

namespace jc::db {

struct Session {
  std::string SqlText;
  TADOQuery Ado_Qry{"Ado_Qry"};   // statements that return rows, through OpenQuery
  TADOQuery Ado_Exec{"Ado_Exec"}; // statements without rows, through ExecQuery
  // Waits before a transaction the server ended (a deadlock) is sent again;
  // the window's shell keeps its messages going meanwhile, tests record it.
  std::function<void(int ms)> Pause;

  void PauseFor(int ms) {
    if (Pause) Pause(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace jc::db
