// Session start-up: timer, port, caller data and the status line.
#pragma once

#include <cstdint>

#include "caller/import.h"

void StartSession(int16_t node, const char* scriptName);
// The drop-file import as the start-up does it: reads the caller, then
// gives up the port for a caller at the BBS's own console and hides the
// local screen when the sysop does not snoop. Returns only on success, with
// where the drop file says the caller is; otherwise shows why and ends the
// program.
DropFileLine ImportDropFile(int16_t node, const SessionConfigData& config);
