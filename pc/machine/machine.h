// The PC that the system runs on: clock, interrupt flag, vector table, 8259,
// I/O bus, delivery points, waiting, and the end of the process.
//
// One thread. Interrupts are taken only at delivery points: inside every pc/
// call (In, Out, EnableInterrupts, every BIOS and DOS service), in Pause() and
// in Halt(). Taking one clears the interrupt flag, runs the vector's routine
// and restores the flag, as IRET does.
#pragma once

#include <cstdint>
#include <limits>

namespace pc {

using Isr = void (*)();
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// Machine time, nanoseconds since the machine was built. Monotonic.
int64_t Now();
// Machine time as last read, never more than a few delivery points old: for
// a device's bookkeeping on its register paths, where a clock read per
// access would cost more than the access.
int64_t RecentNow();

// The machine is built by the program's own machine (pc/door, pc/utility,
// pc/monitor_machine) before anything else; a pc/ call before that builds
// the machine alone.

// --- CPU interrupt flag and the vector table (DOS 35h/25h are the same table).
void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI; a delivery point
bool InterruptsEnabled();
Isr GetVector(uint8_t vector);
void SetVector(uint8_t vector, Isr routine);

// --- I/O bus. A device offers register access by offset; the bus maps ports.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t Read(uint16_t offset) = 0;
  virtual void Write(uint16_t offset, uint8_t value) = 0;
};
void MapIo(uint16_t base, uint16_t count, IoDevice* device);
void UnmapIo(IoDevice* device);
uint8_t In(uint16_t port);              // unmapped ports read 0xFF
void Out(uint16_t port, uint8_t value);
bool IoMapped(uint16_t port);

// --- 8259 interrupt request inputs IR0-IR7 (edge triggered, as on the PC/AT
// bus). The machine wires each device's interrupt output to one of them.
void SetIrq(int irq, bool level);

// --- Devices that live beside the CPU and have work in machine time (a
// byte to take at the line's pace, a carrier to drop). Their host side, if
// any, is a host::Watcher (pc/machine/host_wait.h).
class Device {
 public:
  virtual ~Device() = default;
  // Earliest machine time at which Service() has work, or kNever.
  virtual int64_t NextDue() const { return kNever; }
  // Does due work; called at delivery points and after a wait.
  virtual void Service(int64_t now) {}
};
void Attach(Device* device);
void Detach(Device* device);

// A delivery point on its own: services due devices and the timer, and takes
// pending interrupts when the flag is set.
void Deliver();

// One pass of a busy-wait loop (about 4 us of machine time).
void Pause();
// Waits for the next interrupt or host input (the one host wait), at most
// one timer tick.
// Halt with interrupts disabled is a fault.
void Halt();
// Halt for a wait that needs no tick before `at` (a key wait that looks at
// the clock once a second): wakes for device input or events, signals, or
// at `at`. The ticks in between pass as missed periods, so an idle session
// costs the host one wake-up a second instead of eighteen.
void HaltUntil(int64_t at);
// One pass of a loop that polls with interrupts either way (a BIOS service,
// a drain): Halt when they are on, where a halt with them off is a fault;
// else Pause.
void HaltOrPause();

// --- End of the process, whatever ends it: Exit, a return from main, or a
// SIGTERM, SIGINT or (for a helper) SIGHUP acted on at a delivery point.
// What a layer must put back however the process ends (the timer vector, the
// serial port, a terminal's modes) is an exit routine; they run newest first,
// then the host sides are put back as found. The program's own end on
// purpose, with the routines that only it runs, is ExitProgram
// (pc/machine/program_exit.h), which ends here.
using ExitRoutine = void (*)();
void AtExit(ExitRoutine routine);
[[noreturn]] void Exit(int status);
// The status the process is ending with, for an exit routine (0 when it ends
// other than through Exit).
int ExitingStatus();
// True once the process is ending on a signal: drains are cut short.
bool Terminating();
int64_t TerminateDeadline();  // machine time after which drains give up

// SIGHUP of the sysop's terminal, acted on at the next delivery point.
using HangupHandler = void (*)();
void OnHangup(HangupHandler handler);

// The caller is gone for good and the session must end, found outside a key
// wait: a hang-up of a line's controlling terminal, or the carrier watchdog
// (a caller line's carrier off for VYX_WATCHDOG seconds, 120 unless set).
// The handler ends the session as a lost carrier in a key wait does; it is
// called at the next wait that may run system code (never inside an
// interrupt routine), a running child program ended first. Without a
// handler nothing happens.
enum class CallerGoneCause { Hangup, Watchdog };
using CallerGoneHandler = void (*)(CallerGoneCause cause);
void OnCallerGone(CallerGoneHandler handler);

// --- Timer (PIT channel 0): IRQ 0 every 65536/1193182 s.
constexpr int64_t kPitHz = 1193182;
// The machine time of tick n, rounded down. In 128 bits: n * 65536 * 10^9
// leaves 64 bits after 2 hours 8 minutes.
constexpr int64_t TickNs(int64_t n) {
  return static_cast<int64_t>(static_cast<__int128>(n) * 65536 * 1000000000LL / kPitHz);
}
uint32_t BiosTickCount();  // 0040:006C, counted by the BIOS's 08h routine

}  // namespace pc
