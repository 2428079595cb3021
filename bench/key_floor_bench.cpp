// The floor of an echoed key: a plain program that waits for its socket
// (descriptor argv[1]) beside a pipe, as a door waits beside its signal pipe,
// reads one byte and sends it back, until the peer closes.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int sock = std::atoi(argv[1]);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 1;
  for (;;) {
    pollfd fds[2] = {{pipeFds[0], POLLIN, 0}, {sock, POLLIN, 0}};
    timespec limit{180, 0};
    ppoll(fds, 2, &limit, nullptr);
    char key;
    ssize_t n = recv(sock, &key, 1, MSG_DONTWAIT);
    if (n == 0) return 0;
    if (n < 0) continue;
    if (key == '\r') key = '>';  // Enter brings the prompt back, as a door's input loop does
    send(sock, &key, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
}
