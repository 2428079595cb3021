// Command line and run modes: the program's entry, its two passes over a
// script, the PathTable and the one way the program ends.
#pragma once

#include <cstdint>

constexpr int kPathEntries = 16;
constexpr int kPathSize = 257;
extern char PathTable[kPathEntries][kPathSize];
extern int16_t PathCount;
extern char LineBuffer[129];

// Releases the port and the timer, then ends the process with the low 8 bits
// of code.
[[noreturn]] void ExitProgram(int code);
// Upper-cased copy in one static 129-byte buffer.
const char* UpperCopy(const char* text);
// Fills the PathTable from PATH.
void BuildPathTable();
// The whole program: argc/argv as the host gives them.
int VyxMain(int argc, char** argv);
// Position of the line after the one being run.
extern int32_t NextLinePos;
