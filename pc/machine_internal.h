// What the parts of pc/ tell each other; not for the system's code.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "pc/machine.h"

namespace pc::internal {

// --- Building (machine.cpp).
bool Built();
void Build(bool manual);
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

// --- Signals (signals.cpp).
void InstallSignals();
int SignalPipe();
void DrainSignalPipe();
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
// CallerGone notes it (now, or once the line's carrier has dropped, at the
// latest after `within`); ActOnCallerGone runs the handler when noted, at a
// point where system code may run.
void CallerGone(CallerGoneCause cause);
void CallerGoneOnCarrierDrop(int64_t within);
bool CallerGonePending();
void ActOnCallerGone();
void ResetCallerGone();

// --- The guard of the children's process groups (child_guard.cpp): once
// the door is gone, whatever ended it, the groups are ended too.
bool GuardGroup(int group);
// Whether a process of the group is still there (zombies do not count).
bool GroupAlive(int group);
// How long a told group of children has to end before it is killed.
constexpr int64_t kChildGraceNs = 2000000000LL;
// At the end of the process: the guard ends the groups still there, and the
// door waits for it.
void EndGuard();

// --- The carrier watchdog (carrier_watchdog.cpp).
void ConfigureWatchdog();  // VYX_WATCHDOG
void ResetWatchdog();
// Looks at the caller lines' carrier when a look is due; notes the caller
// gone when the watchdog runs out or a hang-up's carrier has dropped.
void WatchCarrier(int64_t now);
int64_t NextCarrierLook();
// The watchdog's next deadline for a wait that sleeps, or kNever.
int64_t WatchdogDeadline();

// --- End of the process (exit.cpp).
void ResetExit();
bool Exiting();
void BeginTerminate(int64_t deadline);
void AtProcessExit();

// The keyboard leaves the console alone while a child program has it.
void LendKeyboard(bool lent);

// The DOS clock: read from the host once, then run on the machine clock.
void StartClock();
void StartManualClock(int64_t localSeconds);  // seconds since 1970, local
void SetManualTimeOfDay(int hour, int minute, int second);

// DOS file services' test seam.
void ResetFiles();
void FailNth(int op, int nth, int error);
int TakeFailure(int op);  // the DOS error to fail this call with, or 0
void ResetVideo();
// The piece index of text files: forgotten, and how many starts it holds for
// a path (0 when none).
void ResetPieceIndex();
size_t IndexedPieces(const char* path);
// How long ago a file must have changed to be indexed (2 seconds).
void SetPieceSettling(int64_t ns);
// A whole screen from elsewhere (a monitor shows a session's): cells as
// character and attribute pairs, row major, and the cursor.
// The ANSI driver's character: written with attr at the cursor, which then
// moves on as the teletype moves it. Not a BIOS call of the program's, so no
// delivery point: the driver runs inside one already.
void TeletypeWithAttr(uint8_t ch, uint8_t attr);
void LoadVideo(const uint8_t* cells, uint8_t row, uint8_t column, bool cursorShown);

}  // namespace pc::internal

namespace pc::console {
void StartFromEnvironment();
// Until StartFromEnvironment: nothing written to descriptors 0 to 2, standard
// error kept.
void Hold();
bool Held();
void WriteHeldErrorsAtExit();
void StartCaptured();
void DumpCapturedAtExit();
}  // namespace pc::console
