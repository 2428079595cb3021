// Building the door's machine: the machine reset, then the clock, the lines,
// the console and the keyboard plugged in from the process environment.
#include "pc/door/door_machine.h"

#include "pc/com/internal.h"
#include "pc/com/serial_lines.h"
#include "pc/dos/internal.h"
#include "pc/local/internal.h"
#include "pc/local/local_console.h"

namespace pc {

void BuildFromEnvironment() {
  BuildWithConsoleHeld();
  StartConsole();
}

void BuildWithConsoleHeld() {
  internal::StartProgramMachine();
  // Held from the first warning on: descriptors 0 to 2 may be the caller's.
  console::Hold();
  internal::ConfigureWatchdog();
  internal::StartWatchdog();
  // A stdio line moves descriptors 0-2 off the caller first, so the console
  // and the keyboard find the sysop's terminal, not the caller's.
  AttachLinesFromEnvironment();
}

}  // namespace pc
