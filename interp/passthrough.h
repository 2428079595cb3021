// DOS command pass-through: a script line that is not a "$" command.
#pragma once

#include <cstdint>

// Runs the line in the WordTable as a DOS command or program; the result is
// the line's ErrorCode-compatible result (0 lets the script go on).
int RunDosLine();
