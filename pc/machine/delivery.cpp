// Delivery points and waiting: the devices beside the CPU get their due
// machine time, the timer its tick, pending interrupts are taken, and the
// waits hand the time to the one host wait.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pc/machine/host_wait.h"
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

constexpr int64_t kPassNs = 4000;       // one Pause() pass
constexpr int64_t kFdPollNs = 1000000;  // host input looked at every 1 ms
constexpr int kPassesPerSleep = 256;

struct DeliveryState {
  std::vector<Device*> devices;
  int64_t nextFdPoll = 0;
  unsigned passes = 0;
  unsigned deliveries = 0;
  uint64_t halts = 0;
  uint64_t takenAtHalt = 0;  // interrupts taken when the last halt ended
  int deliverDepth = 0;
  internal::Lookout* lookout = nullptr;
  internal::LocalConsoleRoutines console;
};
DeliveryState delivery;

void ServiceDevices(int64_t now) {
  for (size_t i = 0; i < delivery.devices.size(); ++i) {
    Device* d = delivery.devices[i];
    if (d->NextDue() <= now) d->Service(now);
  }
}

int64_t NextDeviceEvent() {
  int64_t next = kNever;
  for (Device* d : delivery.devices) next = std::min(next, d->NextDue());
  return next;
}

int64_t NextEvent() { return std::min(internal::NextTick(), NextDeviceEvent()); }

void DeliverAll();

void HaltTill(int64_t next, bool farDeadline) {
  internal::EnsureBuilt();
  if (!InterruptsEnabled()) {
    static const char msg[] = "pc: Halt with interrupts disabled\n";
    [[maybe_unused]] ssize_t n = write(2, msg, sizeof msg - 1);
    abort();
  }
  internal::ActOnCallerGone();
  ++delivery.halts;
  delivery.passes = 0;
  host::FlushAll();
  internal::FlushLocalConsole();
  if (delivery.console.refresh) delivery.console.refresh();
  // An interrupt taken since the last halt ended (a byte that reached the
  // driver's ring between the loop's look and this halt) is what a halt to
  // a far deadline waits for: the loop looks again at once, where a PC's
  // HLT would sleep through it to the next tick.
  if (farDeadline && internal::InterruptsTaken() != delivery.takenAtHalt) {
    delivery.takenAtHalt = internal::InterruptsTaken();
    Deliver();
    return;
  }
  // The flushes above may have left work for later (a monitor's screen
  // inside its 20 ms): the wait ends for it too.
  next = std::min(next, NextDeviceEvent());
  if (internal::ManualClock()) {
    internal::MoveManualTo(next);
  } else {
    host::Wait(next);
    delivery.nextFdPoll = Now() + kFdPollNs;
  }
  // What ended the wait is due now: a delivery point that skipped the clock
  // would send the waiting loop round again for nothing.
  DeliverAll();
  delivery.takenAtHalt = internal::InterruptsTaken();
}

}  // namespace

namespace internal {

void ResetDelivery() {
  LocalConsoleRoutines console = delivery.console;  // the console outlives a machine
  delivery = DeliveryState();
  delivery.console = console;
}
void SetLookout(Lookout* lookout) { delivery.lookout = lookout; }
void LookOut(int64_t now) {
  if (delivery.lookout) delivery.lookout->Look(now);
}
int64_t NextLookOut() { return delivery.lookout ? delivery.lookout->NextLook() : kNever; }
void WireLocalConsole(const LocalConsoleRoutines& routines) { delivery.console = routines; }
const LocalConsoleRoutines& LocalConsole() { return delivery.console; }
void FlushLocalConsole() {
  if (delivery.console.flush) delivery.console.flush();
}
uint64_t Halts() { return delivery.halts; }

}  // namespace internal

void Attach(Device* device) {
  if (std::find(delivery.devices.begin(), delivery.devices.end(), device) == delivery.devices.end())
    delivery.devices.push_back(device);
}

void Detach(Device* device) { std::erase(delivery.devices, device); }

void Deliver() {
  internal::EnsureBuilt();
  // The clock is read at every 256th delivery point on the host: the
  // register accesses of a driver's loop come a few nanoseconds apart, so
  // nothing due waits noticeably (a few microseconds against a character
  // time of 87), and a clock read with the devices' service costs more than
  // the rest of the delivery point. Interrupts already requested are taken
  // at once.
  if (!internal::ManualClock() && (++delivery.deliveries & 255) != 0) {
    internal::HandleSignals();
    internal::TakeInterrupts();
    return;
  }
  DeliverAll();
}

namespace {

void DeliverAll() {
  if (delivery.deliverDepth > 8) return;  // a device servicing itself re-entered
  bool manual = internal::ManualClock();
  ++delivery.deliverDepth;
  int64_t now = Now();
  internal::ServiceTimer(now);
  ServiceDevices(now);
  if (delivery.lookout) delivery.lookout->Look(now);
  if (!manual && now >= delivery.nextFdPoll) {
    delivery.nextFdPoll = now + kFdPollNs;
    host::Wait(now);
  }
  internal::HandleSignals();
  --delivery.deliverDepth;
  internal::TakeInterrupts();
}

}  // namespace

void Pause() {
  internal::ActOnCallerGone();
  if (internal::ManualClock()) {
    internal::MoveManualTo(Now() + kPassNs);
  } else if (++delivery.passes % kPassesPerSleep == 0) {
    host::FlushAll();
    int64_t now = Now();
    host::Wait(std::min(NextEvent(), now + kFdPollNs));
    delivery.nextFdPoll = Now() + kFdPollNs;
  }
  Deliver();
}

// The next tick is always on the grid, so this waits one tick at most.
void Halt() { HaltTill(NextEvent(), false); }

void HaltOrPause() {
  if (InterruptsEnabled())
    Halt();
  else
    Pause();
}

void HaltUntil(int64_t at) {
  int64_t next = std::min({at, NextDeviceEvent(), delivery.lookout ? delivery.lookout->SleepDeadline() : kNever});
  // Never wait past the due time of a tick that a routine needs: the
  // terminate deadline and the screen's refresh ride on the same wake-ups.
  if (next <= Now()) next = NextEvent();
  HaltTill(next, true);
}

}  // namespace pc
