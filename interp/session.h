// Session start-up: timer, port, caller data and the status line.
#pragma once

#include <cstdint>

extern char BbsDir[128];       // empty or ending in a backslash
extern char PortDevice[8];     // "CON:" or "COMn:"
extern char StatusText[81];

void StartSession(int16_t node, const char* scriptName);
