// The script writer's trace (VYX_TRACE): for every line the door runs, the
// node, the script, the file's line number and the line as written, then
// each variable the line changed with its new value. One record a line.
#pragma once

#include <cstdint>

#include "interp/script_check.h"

// Opens the trace for the session; no effect when VYX_TRACE names none.
void StartTrace(int16_t node, const char* scriptName);
// True while a trace is kept: every other call here is for a traced run.
bool Tracing();
// Pass 1's watcher that learns where each line of the file begins.
CheckWatcher* TraceLineWatcher();
// The line in the LineBuffer, read at pos, is about to run.
void TraceLineBegins(int32_t pos, int32_t next);
// It has run: its record goes out. A line that ends the program has its
// record written as the program ends.
void TraceLineEnds();
