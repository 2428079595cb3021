// The command interpreter's standard streams, waited on in the machine's
// host wait so that signals are acted on while it waits.
#include "pc/utility/interpreter_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "pc/door/door_machine.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/machine.h"
#include "pc/utility/helper_signals.h"

namespace pc {
namespace {

struct InterpreterStreamsState {
  int in = 0, out = 1;
  bool keyModes = false;  // the terminal is set for one key: put it back at exit
  termios saved{};
};
InterpreterStreamsState interpreterStreams;

void RestoreKeyModes() {
  if (!interpreterStreams.keyModes) return;
  tcsetattr(interpreterStreams.in, TCSANOW, &interpreterStreams.saved);
  interpreterStreams.keyModes = false;
}

// Waits in the machine's one host wait until fd is ready for events, taking
// signals at the delivery point after each wake-up.
void WaitFor(int fd, short events) {
  host::ScopedWatch watch(fd, events);
  while (!watch.ready()) {
    host::Wait(Now() + TickNs(1));
    Deliver();
  }
}

}  // namespace

void BuildForCommandInterpreter() {
  int in = fcntl(0, F_DUPFD_CLOEXEC, 3);
  int out = fcntl(1, F_DUPFD_CLOEXEC, 3);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (in >= 0 && out >= 0 && null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
  }
  if (null >= 0) close(null);
  BuildFromEnvironment();
  if (out >= 0) {
    dup2(out, 1);
    close(out);
  }
  interpreterStreams = InterpreterStreamsState();
  interpreterStreams.in = in >= 0 ? in : 0;
  interpreterStreams.out = 1;
  AtExit(RestoreKeyModes);
  EndOnHangup();
}

namespace dos {

size_t ConsoleRead(void* buffer, size_t count) {
  for (;;) {
    WaitFor(interpreterStreams.in, POLLIN);
    ssize_t n = read(interpreterStreams.in, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR && errno != EAGAIN) return 0;
  }
}

// Not WriteAll: a write held up by a reader that does not read must still
// let a signal end the interpreter, so an interrupted write is a delivery
// point and a descriptor that would block is waited on in the host wait.
bool ConsoleWrite(const void* bytes, size_t count) {
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t n = write(interpreterStreams.out, p, count);
    if (n > 0) {
      p += n;
      count -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      Deliver();
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      WaitFor(interpreterStreams.out, POLLOUT);
      continue;
    }
    return false;
  }
  return true;
}

bool ConsoleEchoes() {
  termios modes;
  return isatty(interpreterStreams.in) && tcgetattr(interpreterStreams.in, &modes) == 0 && (modes.c_lflag & ECHO);
}

bool ConsoleKey() {
  if (isatty(interpreterStreams.in) && tcgetattr(interpreterStreams.in, &interpreterStreams.saved) == 0) {
    termios raw = interpreterStreams.saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    interpreterStreams.keyModes = tcsetattr(interpreterStreams.in, TCSANOW, &raw) == 0;
  }
  char c;
  bool got = ConsoleRead(&c, 1) == 1;
  RestoreKeyModes();
  return got;
}

}  // namespace dos
}  // namespace pc
