// The console terminal's modes: remembered once, restored once.
#include "pc/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

namespace pc::terminal {
namespace {

struct ModesState {
  bool saved = false;
  int fd = -1;
  termios modes{};
};
ModesState term;

}  // namespace

void RememberModes(int fd) {
  if (term.saved || !isatty(fd)) return;
  if (tcgetattr(fd, &term.modes) != 0) return;
  term.saved = true;
  term.fd = fd;
}

void RestoreModes() {
  if (!term.saved) return;
  tcsetattr(term.fd, TCSADRAIN, &term.modes);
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
