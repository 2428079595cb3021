// The program's own end, on purpose: any layer can end the program without
// knowing the layers above it. Each layer registers what it gives back then
// (the timer vector, the serial port, the last message's note) when it takes
// it; what must also be put back when a signal ends the process is an exit
// routine besides (pc::AtExit, machine.h), run by the Exit this ends in.
#pragma once

#include "pc/machine/machine.h"

namespace pc {

// Registers a routine of the program's end; a routine already registered
// keeps its place. They run newest first, so what was taken last is given
// back first, and before the exit routines.
void OnProgramExit(ExitRoutine routine);
// Runs the program's end routines, then ends the process with the low 8 bits
// of code through Exit (the exit routines, the host sides).
[[noreturn]] void ExitProgram(int code);

}  // namespace pc
