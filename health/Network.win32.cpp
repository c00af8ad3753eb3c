/*
 * The Windows side of the same steps, on Winsock. A Winsock object pairs WSAStartup with
 * WSACleanup; Datagram::Impl holds one so the library stays started as long as the channel, and
 * TryTcpConnect starts its own. System errors are reported as "Windows socket error N" with the
 * numeric code.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>

#include "health/Datagram.h"
#include "health/Network.h"

namespace jc::health {

namespace {

// Winsock, started for the lifetime of one check.
struct Winsock {
  bool started = false;
  Winsock() {
    WSADATA data;
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~Winsock() {
    if (started) WSACleanup();
  }
};

struct Address {
  addrinfo* list = nullptr;
  ~Address() {
    if (list) freeaddrinfo(list);
  }
};

std::string ErrorText(int code) { return "Windows socket error " + std::to_string(code); }

// A failed lookup is reported by its code number through ErrorText.
std::string Resolve(const std::string& host, int port, int type, Address& out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = type;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &out.list);
  return rc == 0 ? std::string() : ErrorText(rc);
}

struct Socket {
  SOCKET s = INVALID_SOCKET;
  ~Socket() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
};

}  // namespace

// Members are destroyed in reverse order, so the socket is closed and the address list freed
// before winsock's destructor calls WSACleanup.
struct Datagram::Impl {
  Winsock winsock;
  Address address;
  Socket socket;
};

Datagram::Datagram() : impl_(std::make_unique<Impl>()) {}
Datagram::~Datagram() = default;

std::string Datagram::Open(const std::string& host, int port) {
  const std::string error = Resolve(host, port, SOCK_DGRAM, impl_->address);
  if (!error.empty()) return error;
  impl_->socket.s = ::socket(impl_->address.list->ai_family, SOCK_DGRAM, 0);
  return impl_->socket.s == INVALID_SOCKET ? ErrorText(WSAGetLastError()) : std::string();
}

void Datagram::Send(const std::string& bytes) {
  ::sendto(impl_->socket.s, bytes.data(), static_cast<int>(bytes.size()), 0, impl_->address.list->ai_addr,
           static_cast<int>(impl_->address.list->ai_addrlen));
}

// Winsock ignores select's first argument; waitMs is split into seconds and microseconds, so 1250
// becomes {1, 250000}.
int Datagram::Receive(char* buffer, int size, int waitMs, std::string& error) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(impl_->socket.s, &readable);
  timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
  if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) return 0;
  const int n = ::recv(impl_->socket.s, buffer, size, 0);
  if (n < 0) error = ErrorText(WSAGetLastError());
  return n;
}

TcpAnswer TryTcpConnect(const std::string& host, int port, int waitMs) {
  TcpAnswer answer;
  // Declared before Address and Socket so that it is destroyed after them, keeping Winsock started
  // while they are released.
  Winsock winsock;
  const auto start = Clock::now();
  Address address;
  answer.error = Resolve(host, port, SOCK_STREAM, address);
  if (!answer.error.empty()) return answer;
  Socket s;
  s.s = ::socket(address.list->ai_family, SOCK_STREAM, 0);
  if (s.s == INVALID_SOCKET) {
    answer.error = ErrorText(WSAGetLastError());
    return answer;
  }
  // Non-blocking, so connect returns WSAEWOULDBLOCK at once and select bounds the wait to waitMs.
  u_long nonBlocking = 1;
  ioctlsocket(s.s, FIONBIO, &nonBlocking);
  int rc = ::connect(s.s, address.list->ai_addr, static_cast<int>(address.list->ai_addrlen));
  if (rc != 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s.s, &writable);
    FD_SET(s.s, &failed);
    timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
    // Winsock marks a failed non-blocking connect in the except set and a completed one in the
    // write set.
    rc = ::select(0, nullptr, &writable, &failed, &wait);
    answer.ms = Since(start);
    if (rc == 0) {
      answer.error = "no answer within " + std::to_string(waitMs) + " ms";
      return answer;
    }
    // The failure's reason is read from SO_ERROR, since WSAGetLastError would not hold it after
    // select.
    if (FD_ISSET(s.s, &failed)) {
      int error = 0;
      int length = sizeof error;
      getsockopt(s.s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
      answer.error = ErrorText(error);
      return answer;
    }
    rc = 0;
  }
  // Reached directly when connect finished at once or failed with an error other than
  // WSAEWOULDBLOCK.
  answer.ms = Since(start);
  if (rc != 0) {
    answer.error = ErrorText(WSAGetLastError());
    return answer;
  }
  answer.connected = true;
  return answer;
}

}  // namespace jc::health
