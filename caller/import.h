// VYX.CFG and the drop-file import.
#pragma once

#include <cstdint>

#include "caller/caller_line.h"

struct SessionConfigData {
  char bbsTypeWord[81] = {};
  char dropFileDir[82] = {};
  int16_t capMinutes = 0;
};
extern SessionConfigData SessionConfig;

// Reads VYX.CFG (current directory, then the YEX directory); false when it
// is unreadable or short. VYX_DROPDIR, when set, stands for line 2.
bool ReadSessionConfig();
// Line 1 of VYX.CFG alone names a type whose drop file says where the
// caller's line is. The start-up asks before the local screen starts: that
// caller may be on the door's own standard I/O.
bool ConfigNamesCallerLine();
// Returns only on success, with what the drop file said of the caller's
// line; otherwise ends the program.
CallerLine ImportDropFile(int16_t node, const SessionConfigData& config);
