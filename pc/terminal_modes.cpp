// The console terminal's modes: remembered once per descriptor, restored once.
#include "pc/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

namespace pc::terminal {
namespace {

struct Saved {
  int fd = -1;
  termios modes{};
};
struct ModesState {
  Saved saved[3];  // standard input, output and error at most
  int count = 0;
};
ModesState term;

}  // namespace

void RememberModes(int fd) {
  for (int i = 0; i < term.count; ++i)
    if (term.saved[i].fd == fd) return;
  if (term.count == 3 || !isatty(fd)) return;
  Saved& s = term.saved[term.count];
  if (tcgetattr(fd, &s.modes) != 0) return;
  s.fd = fd;
  ++term.count;
}

void RestoreModes() {
  for (int i = term.count - 1; i >= 0; --i)
    tcsetattr(term.saved[i].fd, TCSADRAIN, &term.saved[i].modes);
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
