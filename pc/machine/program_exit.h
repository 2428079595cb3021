// The one way the program ends: each layer registers what it must put back
// (the timer vector, the serial port) when it takes it, so that any layer can
// end the program without knowing the layers above it.
#pragma once

#include "pc/machine/machine.h"

namespace pc {

// Registers a restore routine for ExitProgram; a routine already registered
// keeps its place. They run newest first, so what was taken last is given
// back first.
void OnProgramExit(ExitRoutine routine);
// Runs the restore routines, then ends the process with the low 8 bits of
// code through Exit (its own exit routines, the devices).
[[noreturn]] void ExitProgram(int code);

}  // namespace pc
