// What the parts of pc/ tell each other; not for the system's code.
#pragma once

#include <cstddef>
#include <cstdint>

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
void HandleSignals();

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

}  // namespace pc::internal

namespace pc::console {
void StartFromEnvironment();
void StartCaptured();
void DumpCapturedAtExit();
}  // namespace pc::console
