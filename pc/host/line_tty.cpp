// Terminal lines: raw mode while the door runs, the device's own modem lines,
// and the terminal put back as found at the end.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "pc/host/host_lines.h"

namespace pc {

struct TerminalState {
  int fd = -1;
  termios saved{};
  bool restored = false;
};

// Raw, so no byte of the caller is cooked; CLOCAL, so a carrier change never
// hangs the descriptor up under us; no HUPCL, so closing never drops DTR; no
// CRTSCTS or IXON, since the driver does its own flow control.
TerminalState* TakeTerminal(int fd) {
  termios t;
  if (!isatty(fd) || tcgetattr(fd, &t) != 0) return nullptr;
  auto* state = new TerminalState;
  state->fd = fd;
  state->saved = t;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(HUPCL | CRTSCTS);
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  return state;
}

void RestoreTerminal(TerminalState* state) {
  if (!state || state->restored) return;
  state->restored = true;
  // TCSANOW: a peer that takes nothing must not hold the end up.
  tcsetattr(state->fd, TCSANOW, &state->saved);
}

void FreeTerminal(TerminalState* state) { delete state; }

int TerminalErase(TerminalState* state) {
  if (!state || state->saved.c_cc[VERASE] == _POSIX_VDISABLE) return -1;
  return state->saved.c_cc[VERASE];
}

bool TerminalModemLines(TerminalState* state, uint8_t* status, bool* dtr, bool* rts) {
  int bits = 0;
  if (!state || ioctl(state->fd, TIOCMGET, &bits) != 0) return false;
  *status = ((bits & TIOCM_CAR) ? kLineDcd : 0) | ((bits & TIOCM_CTS) ? kLineCts : 0) |
            ((bits & TIOCM_DSR) ? kLineDsr : 0) | ((bits & TIOCM_RNG) ? kLineRi : 0);
  *dtr = bits & TIOCM_DTR;
  *rts = bits & TIOCM_RTS;
  return true;
}

void SetTerminalModemControl(TerminalState* state, bool dtr, bool rts) {
  if (!state) return;
  int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
  if (on) ioctl(state->fd, TIOCMBIS, &on);
  if (off) ioctl(state->fd, TIOCMBIC, &off);
}

bool IsControllingTerminal(int fd) {
  if (!isatty(fd)) return false;
  pid_t session = tcgetsid(fd);
  return session >= 0 && session == getsid(0);
}

}  // namespace pc
