// Building the machine: every part reset, the signals installed, and in
// production the clock, the lines, the console and the keyboard plugged in
// from the process environment.
#include "pc/machine.h"

#include <cstdlib>

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/host_wait.h"
#include "pc/machine_internal.h"
#include "pc/serial_lines.h"

namespace pc {
namespace {

struct MachineState {
  bool built = false;
};
MachineState m;

}  // namespace

namespace internal {

bool Built() { return m.built; }

void Build(bool manual) {
  host::ShutdownAll();
  host::Reset();
  m.built = true;
  ResetMachineClock(manual);
  ResetDelivery();
  ResetTimer();
  ResetExit();
  ResetBus();
  ResetPic();
  ResetCpu();
  ResetCallerGone();
  ResetWatchdog();
  InstallSignals();
}

void EnsureBuilt() {
  if (!m.built) BuildFromEnvironment();
}

}  // namespace internal

void BuildFromEnvironment() {
  BuildWithConsoleHeld();
  StartConsole();
}

void BuildWithConsoleHeld() {
  internal::Build(false);
  std::atexit(internal::AtProcessExit);
  internal::StartClock();
  // Held from the first warning on: descriptors 0 to 2 may be the caller's.
  console::Hold();
  internal::ConfigureWatchdog();
  // A stdio line moves descriptors 0-2 off the caller first, so the console
  // and the keyboard find the sysop's terminal, not the caller's.
  AttachLinesFromEnvironment();
}

void StartConsole() {
  if (!console::Held()) return;
  console::StartFromEnvironment();
  bios::AttachKeyboardFromEnvironment();
}

void BuildForUtility() {
  internal::Build(false);
  std::atexit(internal::AtProcessExit);
  internal::StartClock();
}

void BuildForMonitor() {
  internal::Build(false);
  std::atexit(internal::AtProcessExit);
  internal::StartClock();
  console::StartFromEnvironment();
  bios::AttachKeyboardFromEnvironment();
}

}  // namespace pc
