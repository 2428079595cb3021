// The door's machine: the machine with the serial lines that VYX_COMn names,
// the local console and the keyboard, the carrier watchdog watching the
// caller lines.
#pragma once

namespace pc {

// Builds the production machine from the process environment (clock, console,
// keyboard, serial lines).
void BuildFromEnvironment();
// The machine as BuildFromEnvironment builds it, with the serial lines that
// VYX_COMn names, but the local console and the keyboard held: nothing is
// written to descriptors 0 to 2 (standard error waits), no screen is drawn
// and standard input is not read, since they may be the caller's line, until
// StartConsole (pc/local/local_console.h), or until console output (a failure being
// reported) starts the console itself.
void BuildWithConsoleHeld();

}  // namespace pc
