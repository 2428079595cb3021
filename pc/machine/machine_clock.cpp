// Machine time: the host's monotonic clock from the moment the machine was
// built, or a manual clock that only tests move.
#include <time.h>

#include "pc/machine/machine.h"
#include "pc/machine/internal.h"

namespace pc {
namespace {

struct MachineClockState {
  bool manual = false;
  int64_t manualNow = 0;
  int64_t hostOrigin = 0;
  int64_t recentNow = 0;
};
MachineClockState clk;

}  // namespace

namespace internal {

int64_t HostNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

bool ManualClock() { return clk.manual; }

void ResetMachineClock(bool manual) {
  clk = MachineClockState();
  clk.manual = manual;
  clk.hostOrigin = HostNow();
}

void AdvanceManual(int64_t ns) {
  if (ns > 0) clk.manualNow += ns;
  Deliver();
}

void MoveManualTo(int64_t at) {
  if (at > clk.manualNow) clk.manualNow = at;
}

}  // namespace internal

int64_t Now() {
  if (clk.manual) return clk.manualNow;
  clk.recentNow = internal::HostNow() - clk.hostOrigin;
  return clk.recentNow;
}

int64_t RecentNow() { return clk.manual ? clk.manualNow : clk.recentNow; }

}  // namespace pc
