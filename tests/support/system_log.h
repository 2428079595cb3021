// Test support: what a stand-in system log daemon (a datagram socket the
// session log is pointed at) has been sent.
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

namespace testsupport {

// The messages waiting on the daemon's socket, without their "<PRI>... ]: "
// heading, oldest first; never blocks. datagrams, when given, gets each one
// whole, heading and all.
inline std::vector<std::string> ReceivedLogMessages(int daemon, std::vector<std::string>* datagrams = nullptr) {
  std::vector<std::string> got;
  char buffer[1024];
  ssize_t n;
  while ((n = recv(daemon, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
    std::string line(buffer, static_cast<size_t>(n));
    got.push_back(line.substr(line.find("]: ") + 3));
    if (datagrams) datagrams->push_back(line);
  }
  return got;
}

}  // namespace testsupport
