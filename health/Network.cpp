#include "health/Network.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "health/Datagram.h"

namespace jc::health {

BrowserAnswer AskInstanceBrowser(const std::string& host, const std::string& instance, int waitMs) {
  BrowserAnswer answer;
  const auto start = Clock::now();
  Datagram udp;
  answer.error = udp.Open(host, kBrowserPort);
  if (!answer.error.empty()) return answer;
  // One instance by name: 0x04, the name, a terminating zero; sent again
  // every so often, as a datagram may be lost.
  std::string request(1, '\x04');
  request += instance;
  request += '\0';
  constexpr int kResendMs = 500;
  while (Since(start) < waitMs) {
    udp.Send(request);
    const auto sent = Clock::now();
    while (Since(sent) < kResendMs && Since(start) < waitMs) {
      const long long left = std::min<long long>(kResendMs - Since(sent), waitMs - Since(start));
      char buffer[2048];
      const int n = udp.Receive(buffer, sizeof buffer, static_cast<int>(std::max<long long>(left, 0)), answer.error);
      // The answer: 0x05, a 16-bit length, the text.
      if (n < 3 || buffer[0] != '\x05') continue;
      answer.answered = true;
      answer.ms = Since(start);
      answer.text.assign(buffer + 3, static_cast<std::size_t>(n - 3));
      answer.tcpPort = BrowserTcpPort(answer.text);
      return answer;
    }
  }
  answer.ms = Since(start);
  return answer;
}

int BrowserTcpPort(const std::string& answer) {
  // Pairs of name;value: the value after the name "tcp".
  std::size_t at = 0;
  while (at < answer.size()) {
    const std::size_t end = answer.find(';', at);
    const std::string name = answer.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) break;
    const std::size_t valueEnd = answer.find(';', end + 1);
    const std::string value =
        answer.substr(end + 1, valueEnd == std::string::npos ? std::string::npos : valueEnd - end - 1);
    if (name == "tcp") return std::atoi(value.c_str());
    if (valueEnd == std::string::npos) break;
    at = valueEnd + 1;
  }
  return 0;
}

}  // namespace jc::health
