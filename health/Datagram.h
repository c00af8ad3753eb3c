#pragma once
// The system's part of the network steps (Network.cpp): a UDP socket to one
// host and port for the instance browser's lookup, in Network.posix.cpp and
// Network.win32.cpp; and the clock they are timed with.
#include <chrono>
#include <memory>
#include <string>

namespace jc::health {

using Clock = std::chrono::steady_clock;

// Milliseconds since start.
inline long long Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class Datagram {
 public:
  Datagram();
  ~Datagram();
  Datagram(const Datagram&) = delete;
  Datagram& operator=(const Datagram&) = delete;

  // Resolves host and opens the socket; the system's reason when it cannot.
  std::string Open(const std::string& host, int port);
  void Send(const std::string& bytes);
  // Waits at most waitMs for a datagram: its size (0 when none came), or -1
  // with the system's reason in error (a refused port shows so).
  int Receive(char* buffer, int size, int waitMs, std::string& error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace jc::health
