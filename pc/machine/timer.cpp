// PIT channel 0: IRQ 0 on the grid of 65536/1193182 s. Periods missed while
// nothing took interrupts are dropped, as a second request is on the 8259,
// and the next tick stays on the grid.
#include "pc/machine/host_wait.h"
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

struct TimerState {
  int64_t tickIndex = 1;  // next tick on the grid
};
TimerState timer;

}  // namespace

namespace internal {

void ResetTimer() { timer = TimerState(); }

int64_t NextTick() { return TickNs(timer.tickIndex); }

void ServiceTimer(int64_t now) {
  if (now < TickNs(timer.tickIndex)) return;
  // An edge on IRQ 0: the PIT's output goes high and low again.
  SetIrq(0, true);
  SetIrq(0, false);
  __int128 passed = static_cast<__int128>(now) * kPitHz / (65536LL * 1000000000LL);
  timer.tickIndex = static_cast<int64_t>(passed) + 1;
  while (TickNs(timer.tickIndex) <= now) ++timer.tickIndex;  // TickNs rounds down
  host::FlushAll();
}

}  // namespace internal

}  // namespace pc
