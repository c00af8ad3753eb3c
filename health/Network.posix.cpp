/*
 * The POSIX side of the network steps: a UDP channel (Datagram) for the instance-browser lookup,
 * and a TCP connect bounded by a timeout. Address and Socket own the getaddrinfo list and the
 * descriptor and release them when they leave scope, so each early return frees what was made.
 * Datagram::Open must succeed before Send or Receive, which use the first resolved address and the
 * socket it made. Lookups ask only for IPv4 addresses.
 */
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "health/Datagram.h"
#include "health/Network.h"

namespace jc::health {

namespace {

struct Address {
  addrinfo* list = nullptr;
  ~Address() {
    if (list) freeaddrinfo(list);
  }
};

// Returns empty text on success and gai_strerror's text otherwise; callers use only the first
// entry of the list.
std::string Resolve(const std::string& host, int port, int type, Address& out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = type;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &out.list);
  return rc == 0 ? std::string() : std::string(gai_strerror(rc));
}

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

struct Datagram::Impl {
  Address address;
  Socket socket;
};

Datagram::Datagram() : impl_(std::make_unique<Impl>()) {}
Datagram::~Datagram() = default;

std::string Datagram::Open(const std::string& host, int port) {
  const std::string error = Resolve(host, port, SOCK_DGRAM, impl_->address);
  if (!error.empty()) return error;
  impl_->socket.fd = ::socket(impl_->address.list->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return impl_->socket.fd < 0 ? std::string(std::strerror(errno)) : std::string();
}

void Datagram::Send(const std::string& bytes) {
  ::sendto(impl_->socket.fd, bytes.data(), bytes.size(), 0, impl_->address.list->ai_addr,
           impl_->address.list->ai_addrlen);
}

// A timeout or poll error returns 0 and leaves error alone, so the caller simply waits again until
// its own deadline; a failed recv returns -1, which AskInstanceBrowser's n < 3 test skips.
int Datagram::Receive(char* buffer, int size, int waitMs, std::string& error) {
  pollfd p{impl_->socket.fd, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0) return 0;
  const ssize_t n = ::recv(impl_->socket.fd, buffer, static_cast<std::size_t>(size), 0);
  if (n < 0) error = std::strerror(errno);
  return static_cast<int>(n);
}

// The socket is non-blocking so that poll, not the system's own connect timeout, bounds the wait
// to waitMs.
TcpAnswer TryTcpConnect(const std::string& host, int port, int waitMs) {
  TcpAnswer answer;
  const auto start = Clock::now();
  Address address;
  answer.error = Resolve(host, port, SOCK_STREAM, address);
  if (!answer.error.empty()) return answer;
  Socket s;
  s.fd = ::socket(address.list->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s.fd < 0) {
    answer.error = std::strerror(errno);
    return answer;
  }
  int rc = ::connect(s.fd, address.list->ai_addr, address.list->ai_addrlen);
  // EINPROGRESS means the connect is under way; once poll returns, SO_ERROR holds its outcome,
  // copied into errno so the shared code below reports either path.
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{s.fd, POLLOUT, 0};
    rc = ::poll(&p, 1, waitMs);
    // Zero from poll is the timeout: waitMs 3000 gives "no answer within 3000 ms".
    if (rc == 0) {
      answer.ms = Since(start);
      answer.error = "no answer within " + std::to_string(waitMs) + " ms";
      return answer;
    }
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    rc = error == 0 ? 0 : -1;
    errno = error;
  }
  answer.ms = Since(start);
  if (rc != 0) {
    answer.error = std::strerror(errno);
    return answer;
  }
  // The connection closes when Socket leaves scope on return.
  answer.connected = true;
  return answer;
}

}  // namespace jc::health
