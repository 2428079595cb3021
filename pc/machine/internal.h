// What the parts of the machine tell each other, and what the layers above
// them in pc/ wire into it; not for the system's code.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/machine/machine.h"

namespace pc::internal {

// --- Building (build.cpp): every part of the machine reset, the signals
// installed. The programs' machines (pc/door, pc/utility, pc/monitor_machine)
// plug in the rest.
bool Built();
void Build(bool manual);
// A machine on the host's clock whose end runs also when the process ends
// other than through Exit.
void BuildOnHost();
// A pc/ call before any machine was built builds the machine alone.
void EnsureBuilt();

// --- The machine clock (machine_clock.cpp).
bool ManualClock();
void ResetMachineClock(bool manual);
void AdvanceManual(int64_t ns);  // and a delivery point
void MoveManualTo(int64_t at);   // never backwards
int64_t HostNow();               // the host's monotonic clock

// --- The 8259 (pic.cpp): on the bus at 20h, requests from the devices'
// interrupt outputs.
void ResetPic();
int PendingIrq();  // the highest-priority request that may be taken, or -1
void AcknowledgeIrq(int irq);  // the CPU took it: request to in-service

// --- The I/O bus (bus.cpp).
void ResetBus();

// --- CPU flag and vectors (cpu.cpp).
void ResetCpu();
void TakeInterrupts();
uint64_t InterruptsTaken();

// --- PIT channel 0 (timer.cpp).
void ResetTimer();
void ServiceTimer(int64_t now);
int64_t NextTick();

// --- Devices beside the CPU (delivery.cpp).
void ResetDelivery();
uint64_t Halts();

// A part that looks at the machine at every delivery point that services the
// devices, after them (the carrier watchdog of pc/com), and tells a wait
// that sleeps when it must look again. One at a time; a new machine has none.
class Lookout {
 public:
  virtual ~Lookout() = default;
  virtual void Look(int64_t now) = 0;
  // The next time a look can find something new, for a wait that sleeps
  // past the ticks, or kNever.
  virtual int64_t SleepDeadline() const = 0;
  // When it wants to look next, for a wait that has no delivery points (a
  // child program's), or kNever.
  virtual int64_t NextLook() const = 0;
};
void SetLookout(Lookout* lookout);
// A wait without delivery points looks out itself.
void LookOut(int64_t now);
int64_t NextLookOut();

// The local console (pc/local) as the machine sees it: output that it holds
// outside the watchers, handed over at halts, before standard error and at
// the end, and the screen it draws. The console wires these once it has
// output; until then there is nothing to hand over.
struct LocalConsoleRoutines {
  void (*flush)() = nullptr;    // raw standard output to the host
  void (*refresh)() = nullptr;  // the screen brought up to date for a wait
  void (*restore)() = nullptr;  // the end: the terminal as found, the last screen shown
  void (*atEnd)() = nullptr;    // the very end: what a test captured, to standard error
};
void WireLocalConsole(const LocalConsoleRoutines& routines);
const LocalConsoleRoutines& LocalConsole();
void FlushLocalConsole();

// --- Signals (signals.cpp).
// Installs the handlers, whose pipe wakes the host wait (host::WakeOn).
void InstallSignals();
// SIGHUP: runs the hang-up handlers. TerminatePending: a SIGTERM or SIGINT
// waits for HandleSignals, which ends the program.
void TakeHangup();
bool TerminatePending();
// Looked at on every delivery point, so the flags are looked at here first.
extern volatile sig_atomic_t pendingHangup;
extern volatile sig_atomic_t pendingTerminate;
void HandleNotedSignals();
inline void HandleSignals() {
  if (pendingHangup || pendingTerminate) HandleNotedSignals();
}

// --- The caller gone for good outside a key wait (caller_gone.cpp).
// CallerGone notes it; ActOnCallerGone runs the handler when noted, at a
// point where system code may run.
void CallerGone(CallerGoneCause cause);
bool CallerGonePending();
void ActOnCallerGone();
void ResetCallerGone();

// --- End of the process (exit.cpp).
void ResetExit();
bool Exiting();
void BeginTerminate(int64_t deadline);
void AtProcessExit();
// Runs at the end after every watcher's Shutdown, once however often it is
// registered (the guard of the children, which waits for their groups).
void AfterShutdown(ExitRoutine routine);

// --- Standard error (standard_error.cpp): held while descriptors 0 to 2
// may still be the caller's.
void ResetStandardError();
void HoldStandardError();
bool StandardErrorHeld();
// Ends the hold and gives what waited.
std::string TakeHeldErrors();
// A process that ends before its line is known (a signal) still gives its
// warnings to standard error: a late line there beats a lost one.
void WriteHeldErrorsAtExit();

}  // namespace pc::internal
