// VYX.CFG and the drop-file import.
#pragma once

#include <cstdint>

struct SessionConfigData {
  char bbsTypeWord[81] = {};
  char dropFileDir[82] = {};
  int16_t capMinutes = 0;
};
extern SessionConfigData SessionConfig;

// Reads VYX.CFG (current directory, then the YEX directory); false when it
// is unreadable or short.
bool ReadSessionConfig();
// Returns only on success; otherwise ends the program.
void ImportDropFile(int16_t node, const SessionConfigData& config);
