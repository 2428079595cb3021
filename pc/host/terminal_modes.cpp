// The console terminal's modes: remembered once per descriptor, restored once.
#include "pc/host/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

namespace pc::terminal {
namespace {

struct Saved {
  int fd = -1;
  termios modes{};
  termios current{};  // the program's own while a child has the terminal
  bool suspended = false;
};
struct ModesState {
  Saved saved[3];  // standard input, output and error at most
  int count = 0;
};
ModesState terminalModes;

}  // namespace

void RememberModes(int fd) {
  for (int i = 0; i < terminalModes.count; ++i)
    if (terminalModes.saved[i].fd == fd) return;
  if (terminalModes.count == 3 || !isatty(fd)) return;
  Saved& s = terminalModes.saved[terminalModes.count];
  if (tcgetattr(fd, &s.modes) != 0) return;
  s.fd = fd;
  ++terminalModes.count;
}

void RestoreModes() {
  for (int i = terminalModes.count - 1; i >= 0; --i)
    tcsetattr(terminalModes.saved[i].fd, TCSADRAIN, &terminalModes.saved[i].modes);
}

void SuspendModes() {
  for (int i = terminalModes.count - 1; i >= 0; --i) {
    Saved& s = terminalModes.saved[i];
    s.suspended = tcgetattr(s.fd, &s.current) == 0;
    tcsetattr(s.fd, TCSADRAIN, &s.modes);
  }
}

void ResumeModes() {
  for (int i = 0; i < terminalModes.count; ++i) {
    Saved& s = terminalModes.saved[i];
    if (s.suspended) tcsetattr(s.fd, TCSADRAIN, &s.current);
    s.suspended = false;
  }
}

bool SetKeyMode(int fd) {
  RememberModes(fd);
  termios t;
  if (tcgetattr(fd, &t) != 0) return false;
  t.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  t.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  // Ctrl-C still ends the program through SIGINT, with the terminal put
  // back; a stop or quit key would leave it raw behind a stopped program.
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace pc::terminal
