// DOS programs on DOS lines: a .COM or MZ executable that the program search
// finds is run under the DOS emulator (dosbox, or the one VYX_DOSBOX names)
// with its COM port wired to the caller's line.
#pragma once

#include <string>
#include <vector>

namespace pc::dos {

// The caller's side of the next DOS program: the COM port (1-8) of the
// node's caller line, or 0 at the local console; show: the local screen
// (and any monitor) gets the caller's bytes too (the sysop snoops).
void SetDoorLine(int com, bool show);

// True for a file the host would not run that DOS would: a .COM by its name
// or an MZ executable, never an ELF file or a #! script.
bool IsDosProgram(const std::string& host);

// What the runs since the last call have for the session log: why a program
// could not run, and once the note that C: is the host's root.
std::vector<std::string> TakeDoorNotes();

// VYX_DOSBOX set and empty: DOS programs are left to the host, as ever.
bool DosProgramsOff();

// Runs the program found at host under the emulator with the DOS line's
// words (argv[0] its name) and gives its errorlevel (0-255), or -1: the
// emulator cannot start, the program cannot be reached inside it, it left no
// errorlevel, or VYX ended it. Why it could not run goes to the session log
// and standard error in one line.
int RunDosProgram(const std::string& host, char* const argv[]);

}  // namespace pc::dos
