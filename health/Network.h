#pragma once
// The two network steps before a server's login, taken one at a time so that
// the health check can say which of them fails: the named-instance lookup
// (the instance browser on UDP 1434) and the TCP connection to the port it
// gives.
#include <string>

namespace jc::health {

// The instance browser's UDP port.
inline constexpr int kBrowserPort = 1434;

struct BrowserAnswer {
  bool answered = false;
  int tcpPort = 0;        // 0: the answer names no TCP port
  long long ms = 0;       // from the request to the answer (or to giving up)
  std::string text;       // the answer as received ("ServerName;...;tcp;PORT;;")
  std::string error;      // why there is no answer, when the system says
};

// Asks the instance browser of host for instance, sending the request again
// every few hundred milliseconds, for at most waitMs.
BrowserAnswer AskInstanceBrowser(const std::string& host, const std::string& instance, int waitMs);

struct TcpAnswer {
  bool connected = false;
  long long ms = 0;
  std::string error;
};

// Opens a TCP connection to host:port within waitMs, and closes it at once.
TcpAnswer TryTcpConnect(const std::string& host, int port, int waitMs);

// The TCP port of a browser answer ("...;tcp;PORT;..."), 0 when none.
int BrowserTcpPort(const std::string& answer);

}  // namespace jc::health
