// Command line and run modes: the program's entry, its two passes over a
// script and the PathTable.
#pragma once

#include <cstdint>

constexpr int kPathEntries = 16;
constexpr int kPathSize = 257;
extern char PathTable[kPathEntries][kPathSize];
extern int16_t PathCount;
extern char LineBuffer[129];

// Fills the PathTable from PATH.
void BuildPathTable();
// The whole program: argc/argv as the host gives them.
int VyxMain(int argc, char** argv);
// Position of the line after the one being run.
extern int32_t NextLinePos;
