// Machine time: the host's monotonic clock from the moment the machine was
// built, or a manual clock that only tests move.
#include <time.h>

#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

struct MachineClockState {
  bool manual = false;
  int64_t manualNow = 0;
  int64_t hostOrigin = 0;
  int64_t recentNow = 0;
};
MachineClockState machineClock;

}  // namespace

namespace internal {

int64_t HostNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

bool ManualClock() { return machineClock.manual; }

void ResetMachineClock(bool manual) {
  machineClock = MachineClockState();
  machineClock.manual = manual;
  machineClock.hostOrigin = HostNow();
}

void AdvanceManual(int64_t ns) {
  if (ns > 0) machineClock.manualNow += ns;
  Deliver();
}

void MoveManualTo(int64_t at) {
  if (at > machineClock.manualNow) machineClock.manualNow = at;
}

}  // namespace internal

int64_t Now() {
  if (machineClock.manual) return machineClock.manualNow;
  machineClock.recentNow = internal::HostNow() - machineClock.hostOrigin;
  return machineClock.recentNow;
}

int64_t RecentNow() { return machineClock.manual ? machineClock.manualNow : machineClock.recentNow; }

}  // namespace pc
