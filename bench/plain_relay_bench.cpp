// The yardstick of the DOS door's relay: a plain program that does the
// least a relay can between the emulator's null-modem link and the caller's
// socket (poll, read, write), after the same token and ACK.
//
// plain_relay_bench TOKEN CALLER_PORT: listens on 127.0.0.1 on a port the
// host picks and prints it, keeps the connection that sends TOKEN and CR,
// answers ACK, connects to 127.0.0.1:CALLER_PORT and relays both ways until
// either side closes. Not a test: the door benchmark runs it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Pass(int from, int to) {
  char buffer[4096];
  ssize_t n = read(from, buffer, sizeof buffer);
  if (n <= 0) return false;
  for (ssize_t done = 0; done < n;) {
    ssize_t m = write(to, buffer + done, static_cast<size_t>(n - done));
    if (m <= 0) return false;
    done += m;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string token = std::string(argv[1]) + "\r";
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
    return 1;
  printf("%d\n", ntohs(at.sin_port));
  fflush(stdout);
  int link = -1;
  while (link < 0) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return 1;
    std::string got;
    char c;
    while (got.size() < token.size() && read(fd, &c, 1) == 1) got += c;
    if (got == token) {
      link = fd;
    } else {
      close(fd);
    }
  }
  close(listener);
  int on = 1;
  setsockopt(link, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (write(link, "\x06", 1) != 1) return 1;
  int caller = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(atoi(argv[2])));
  if (connect(caller, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return 1;
  pollfd fds[2] = {{link, POLLIN, 0}, {caller, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) return 1;
    if (fds[0].revents && !Pass(link, caller)) break;
    if (fds[1].revents && !Pass(caller, link)) break;
  }
  return 0;
}
