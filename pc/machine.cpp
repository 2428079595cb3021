// The PC: clock, interrupt flag, vector table, 8259, I/O bus, PIT tick,
// delivery points, waiting, signals and the end of the process.
//
// 8259 facts that matter here: requests are edge triggered (a line that
// stays high after EOI raises nothing new), IRQ 0 has the highest priority,
// a request is taken only when no request of equal or higher priority is in
// service, and the non-specific EOI (0x20 to port 0x20) clears the highest
// in-service bit. The mask register is port 0x21.
#include "pc/machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/machine_internal.h"
#include "pc/serial_lines.h"

namespace pc {
namespace {

constexpr int64_t kPassNs = 4000;           // one Pause() pass
constexpr int64_t kFdPollNs = 1000000;      // host input looked at every 1 ms
constexpr int kPassesPerSleep = 256;
constexpr uint8_t kPicCommand = 0x20;
constexpr uint8_t kPicMask = 0x21;
constexpr uint8_t kEoi = 0x20;

struct Mapping {
  uint16_t base;
  uint16_t count;
  IoDevice* device;
};

struct MachineState {
  bool built = false;
  bool manual = false;
  int64_t manualNow = 0;
  int64_t hostOrigin = 0;

  bool interruptFlag = true;
  Isr vectors[256] = {};

  uint8_t imr = 0xF8;  // timer, keyboard and cascade unmasked, as DOS leaves it
  uint8_t irr = 0;
  uint8_t isr = 0;
  uint8_t lines = 0;

  std::vector<Mapping> io;
  std::vector<Device*> devices;

  int64_t tickIndex = 1;  // next tick on the grid
  uint32_t biosTicks = 0;
  int64_t nextFdPoll = 0;
  unsigned passes = 0;
  unsigned deliveries = 0;
  int64_t recentNow = 0;
  uint64_t halts = 0;
  int deliverDepth = 0;

  std::vector<ExitRoutine> exitRoutines;
  std::vector<HangupHandler> hangupHandlers;
  bool exiting = false;
  bool terminating = false;
  int64_t terminateDeadline = kNever;
};

MachineState m;

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t pendingTerminate = 0;
volatile sig_atomic_t pendingHangup = 0;

int64_t HostNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void OnSignal(int sig) {
  int saved = errno;
  if (sig == SIGHUP)
    pendingHangup = 1;
  else
    pendingTerminate = 1;
  if (signalPipe[1] >= 0) {
    char c = 0;
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &c, 1);
  }
  errno = saved;
}

void BiosTimerRoutine() {
  ++m.biosTicks;
  Out(kPicCommand, kEoi);
}

void UnusedIrqRoutine() { Out(kPicCommand, kEoi); }
void IretRoutine() {}

void ResetVectors() {
  for (auto& v : m.vectors) v = IretRoutine;
  for (int irq = 0; irq < 8; ++irq) m.vectors[8 + irq] = UnusedIrqRoutine;
  m.vectors[8] = BiosTimerRoutine;
}

void InstallSignals() {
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
}

void RunExitSequence();
void AtProcessExit() {
  if (!m.exiting) {
    m.exiting = true;
    RunExitSequence();
  }
}

// The highest-priority request that may be taken now, or -1.
int PendingIrq() {
  uint8_t ready = m.irr & ~m.imr;
  if (!ready) return -1;
  for (int irq = 0; irq < 8; ++irq) {
    uint8_t bit = 1u << irq;
    if (m.isr & bit) return -1;  // equal or higher priority in service
    if (ready & bit) return irq;
  }
  return -1;
}

void TakeInterrupts() {
  while (m.interruptFlag) {
    int irq = PendingIrq();
    if (irq < 0) return;
    uint8_t bit = 1u << irq;
    m.irr &= ~bit;
    m.isr |= bit;
    m.interruptFlag = false;
    m.vectors[8 + irq]();
    m.interruptFlag = true;  // IRET restores the flag
  }
}

void RequestTick() {
  // An edge on IRQ 0: the PIT's output goes high and low again.
  if (!(m.lines & 1)) m.irr |= 1;
}

// Timer: a tick is requested on the grid of 65536/1193182 s; periods missed
// while nothing took interrupts are dropped, the next tick stays on the grid.
void ServiceTimer(int64_t now) {
  if (now < TickNs(m.tickIndex)) return;
  RequestTick();
  __int128 passed = static_cast<__int128>(now) * kPitHz / (65536LL * 1000000000LL);
  m.tickIndex = static_cast<int64_t>(passed) + 1;
  while (TickNs(m.tickIndex) <= now) ++m.tickIndex;  // TickNs rounds down
  for (Device* d : m.devices) d->Flush();
}

void ServiceDevices(int64_t now) {
  for (size_t i = 0; i < m.devices.size(); ++i) {
    Device* d = m.devices[i];
    if (d->NextDue() <= now) d->Service(now);
  }
}

void HandleSignals() {
  if (m.exiting) return;
  if (pendingHangup) {
    pendingHangup = 0;
    for (HangupHandler h : m.hangupHandlers) h();
  }
  if (pendingTerminate) {
    pendingTerminate = 0;
    m.terminating = true;
    m.terminateDeadline = Now() + 2000000000LL;
    Exit(255);
  }
}

void DrainSignalPipe() {
  char buf[64];
  while (signalPipe[0] >= 0 && read(signalPipe[0], buf, sizeof buf) > 0) {
  }
}

// Polls the devices' host descriptors for at most timeout_ns (0: just look)
// and services those that became ready.
void WaitHost(int64_t timeout_ns) {
  // On the stack for the usual few devices: a wait costs no allocation.
  constexpr size_t kStackFds = 24;
  pollfd stackFds[kStackFds];
  Device* stackOwners[kStackFds];
  std::vector<pollfd> heapFds;
  std::vector<Device*> heapOwners;
  pollfd* fds = stackFds;
  Device** owners = stackOwners;
  if (size_t most = m.devices.size() * 2 + 1; most > kStackFds) {
    heapFds.resize(most);
    heapOwners.resize(most);
    fds = heapFds.data();
    owners = heapOwners.data();
  }
  size_t count = 0;
  auto watch = [&](int fd, short events, Device* owner) {
    fds[count] = {fd, events, 0};
    owners[count++] = owner;
  };
  if (signalPipe[0] >= 0) watch(signalPipe[0], POLLIN, nullptr);
  for (Device* d : m.devices) {
    if (int r = d->WaitFd(); r >= 0) watch(r, POLLIN, d);
    if (int w = d->WaitWriteFd(); w >= 0) watch(w, POLLOUT, d);
  }
  if (timeout_ns < 0) timeout_ns = 0;
  timespec ts{static_cast<time_t>(timeout_ns / 1000000000LL),
              static_cast<long>(timeout_ns % 1000000000LL)};
  int n = ppoll(fds, count, &ts, nullptr);
  if (n <= 0) return;
  int64_t now = Now();
  for (size_t i = 0; i < count; ++i) {
    if (!fds[i].revents) continue;
    if (!owners[i]) {
      DrainSignalPipe();
      continue;
    }
    if (fds[i].events == POLLIN)
      owners[i]->InputReady(now);
    else
      owners[i]->Service(now);
  }
}

int64_t NextEvent() {
  int64_t next = TickNs(m.tickIndex);
  for (Device* d : m.devices) next = std::min(next, d->NextDue());
  return next;
}

void RunExitSequence() {
  while (!m.exitRoutines.empty()) {
    ExitRoutine r = m.exitRoutines.back();
    m.exitRoutines.pop_back();
    r();
  }
  for (auto it = m.devices.rbegin(); it != m.devices.rend(); ++it) (*it)->Flush();
  console::Flush();
  if (console::Screen* s = console::InstalledScreen()) s->Restore();
  for (auto it = m.devices.rbegin(); it != m.devices.rend(); ++it) (*it)->Shutdown();
  console::Flush();
  console::DumpCapturedAtExit();
}

}  // namespace

// --- building

namespace internal {

bool Built() { return m.built; }
bool ManualClock() { return m.manual; }

void Build(bool manual) {
  for (Device* d : m.devices) d->Shutdown();
  m = MachineState();
  m.built = true;
  m.manual = manual;
  m.hostOrigin = HostNow();
  ResetVectors();
  InstallSignals();
}

void AdvanceManual(int64_t ns) {
  if (ns > 0) m.manualNow += ns;
  Deliver();
}

uint64_t Halts() { return m.halts; }

}  // namespace internal

void BuildFromEnvironment() {
  internal::Build(false);
  std::atexit(AtProcessExit);
  internal::StartClock();
  // A stdio line moves descriptors 0-2 off the caller first, so the console
  // and the keyboard find the sysop's terminal, not the caller's.
  AttachLinesFromEnvironment();
  console::StartFromEnvironment();
  bios::AttachKeyboardFromEnvironment();
}

void BuildForUtility() {
  internal::Build(false);
  std::atexit(AtProcessExit);
  internal::StartClock();
}

void EnsureBuilt() {
  if (!m.built) BuildFromEnvironment();
}

// --- time

int64_t Now() {
  if (m.manual) return m.manualNow;
  m.recentNow = HostNow() - m.hostOrigin;
  return m.recentNow;
}

int64_t RecentNow() { return m.manual ? m.manualNow : m.recentNow; }

uint32_t BiosTickCount() { return m.biosTicks; }

// --- CPU flag and vectors

void DisableInterrupts() { m.interruptFlag = false; }

void EnableInterrupts() {
  m.interruptFlag = true;
  Deliver();
}

bool InterruptsEnabled() { return m.interruptFlag; }

Isr GetVector(uint8_t vector) {
  Deliver();
  return m.vectors[vector];
}

void SetVector(uint8_t vector, Isr routine) {
  m.vectors[vector] = routine ? routine : IretRoutine;
  Deliver();
}

// --- bus

void MapIo(uint16_t base, uint16_t count, IoDevice* device) {
  m.io.push_back({base, count, device});
}

void UnmapIo(IoDevice* device) {
  std::erase_if(m.io, [&](const Mapping& x) { return x.device == device; });
}

bool IoMapped(uint16_t port) {
  for (const Mapping& x : m.io)
    if (port >= x.base && port < x.base + x.count) return true;
  return false;
}

uint8_t In(uint16_t port) {
  Deliver();
  if (port == kPicMask) return m.imr;
  if (port == kPicCommand) return m.irr;  // OCW3 default: read IRR
  for (const Mapping& x : m.io)
    if (port >= x.base && port < x.base + x.count) return x.device->Read(port - x.base);
  return 0xFF;
}

void Out(uint16_t port, uint8_t value) {
  if (port == kPicMask) {
    m.imr = value;
  } else if (port == kPicCommand) {
    if (value == kEoi) {
      for (int irq = 0; irq < 8; ++irq)
        if (m.isr & (1u << irq)) {
          m.isr &= ~(1u << irq);
          break;
        }
    }
  } else {
    for (const Mapping& x : m.io)
      if (port >= x.base && port < x.base + x.count) {
        x.device->Write(port - x.base, value);
        break;
      }
  }
  Deliver();
}

void SetIrq(int irq, bool level) {
  if (irq < 0 || irq > 7) return;
  uint8_t bit = 1u << irq;
  if (level && !(m.lines & bit)) m.irr |= bit;
  if (level)
    m.lines |= bit;
  else
    m.lines &= ~bit;
}

// --- devices

void Attach(Device* device) {
  if (std::find(m.devices.begin(), m.devices.end(), device) == m.devices.end())
    m.devices.push_back(device);
}

void Detach(Device* device) { std::erase(m.devices, device); }

// --- delivery points and waiting

namespace {

// A delivery point that reads the clock: the timer, due devices and, every
// millisecond, the host's descriptors.
void DeliverAll() {
  if (m.deliverDepth > 8) return;  // a device servicing itself re-entered
  ++m.deliverDepth;
  int64_t now = Now();
  ServiceTimer(now);
  ServiceDevices(now);
  if (!m.manual && now >= m.nextFdPoll) {
    m.nextFdPoll = now + kFdPollNs;
    WaitHost(0);
  }
  HandleSignals();
  --m.deliverDepth;
  TakeInterrupts();
}

}  // namespace

void Deliver() {
  if (!m.built) EnsureBuilt();
  // The clock is read at every 16th delivery point on the host: the register
  // accesses of a driver's loop come a fraction of a microsecond apart, so
  // nothing due waits noticeably, and a clock read costs more than the rest
  // of the delivery point. Interrupts already requested are taken at once.
  if (!m.manual && (++m.deliveries & 15) != 0) {
    HandleSignals();
    TakeInterrupts();
    return;
  }
  DeliverAll();
}

void Pause() {
  if (m.manual) {
    m.manualNow += kPassNs;
  } else if (++m.passes % kPassesPerSleep == 0) {
    for (Device* d : m.devices) d->Flush();
    int64_t wait = std::min<int64_t>(NextEvent() - Now(), kFdPollNs);
    WaitHost(wait);
    m.nextFdPoll = Now() + kFdPollNs;
  }
  Deliver();
}

namespace {

int64_t NextDeviceEvent() {
  int64_t next = kNever;
  for (Device* d : m.devices) next = std::min(next, d->NextDue());
  return next;
}

void HaltTill(int64_t next) {
  if (!m.built) EnsureBuilt();
  if (!m.interruptFlag) {
    static const char msg[] = "pc: Halt with interrupts disabled\n";
    [[maybe_unused]] ssize_t n = write(2, msg, sizeof msg - 1);
    abort();
  }
  ++m.halts;
  m.passes = 0;
  for (Device* d : m.devices) d->Flush();
  console::Flush();
  if (console::Screen* s = console::InstalledScreen()) s->Refresh(true);
  int64_t now = Now();
  if (m.manual) {
    if (next > m.manualNow) m.manualNow = next;
  } else {
    WaitHost(next - now);
    m.nextFdPoll = Now() + kFdPollNs;
  }
  // What woke the wait is due now: a delivery point that skipped the clock
  // would send the caller round the wait again for nothing.
  DeliverAll();
}

}  // namespace

// The next tick is always on the grid, so this waits one tick at most.
void Halt() { HaltTill(NextEvent()); }

void HaltUntil(int64_t at) {
  int64_t next = std::min(at, NextDeviceEvent());
  // Never wait past the due time of a tick that a routine needs: the
  // terminate deadline and the screen's refresh ride on the same wake-ups.
  if (next <= Now()) next = NextEvent();
  HaltTill(next);
}

// --- end of the process

void AtExit(ExitRoutine routine) { m.exitRoutines.push_back(routine); }

void Exit(int status) {
  if (!m.exiting) {
    m.exiting = true;
    RunExitSequence();
  }
  _exit(status & 0xFF);
}

bool Terminating() { return m.terminating; }
int64_t TerminateDeadline() { return m.terminateDeadline; }

void OnHangup(HangupHandler handler) { m.hangupHandlers.push_back(handler); }

}  // namespace pc
