// Signals never run system code: SIGTERM, SIGINT and SIGHUP only note
// themselves and wake the host wait through a pipe; the next delivery point
// acts on them. SIGPIPE is ignored: a write to a gone peer is a lost carrier.
// SIGXFSZ is ignored: a write past the file-size limit fails as a write (a
// full disk to DOS, an entry not written to the session log) and never ends
// the door. Children start with every signal as the system sets it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "pc/machine/host_wait.h"
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

// A BBS that ends a door with SIGTERM sends SIGKILL a few seconds later:
// what is still buffered for the caller gets half a second.
constexpr int64_t kTerminateDrainNs = 500000000LL;

struct SignalsState {
  std::vector<HangupHandler> hangupHandlers;
};
SignalsState signalHandlers;

// Outlive a new machine: the handlers are installed once per process.
int signalPipe[2] = {-1, -1};

using internal::pendingHangup;
using internal::pendingTerminate;

void DrainSignalPipe() {
  char buf[64];
  while (signalPipe[0] >= 0 && read(signalPipe[0], buf, sizeof buf) > 0) {
  }
}

void OnSignal(int number) {
  int saved = errno;
  if (number == SIGHUP)
    pendingHangup = 1;
  else
    pendingTerminate = 1;
  if (signalPipe[1] >= 0) {
    char c = 0;
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &c, 1);
  }
  errno = saved;
}

}  // namespace

namespace internal {

volatile sig_atomic_t pendingTerminate = 0;
volatile sig_atomic_t pendingHangup = 0;

void InstallSignals() {
  signalHandlers = SignalsState();
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    signalPipe[0] = signalPipe[1] = -1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  host::WakeOn(signalPipe[0], DrainSignalPipe);
}

void TakeHangup() {
  if (Exiting() || !pendingHangup) return;
  pendingHangup = 0;
  for (HangupHandler h : signalHandlers.hangupHandlers) h();
}

bool TerminatePending() { return pendingTerminate != 0; }

void HandleNotedSignals() {
  if (Exiting()) return;
  TakeHangup();
  if (pendingTerminate) {
    pendingTerminate = 0;
    BeginTerminate(Now() + kTerminateDrainNs);
    Exit(255);
  }
}

}  // namespace internal

void OnHangup(HangupHandler handler) { signalHandlers.hangupHandlers.push_back(handler); }

}  // namespace pc
