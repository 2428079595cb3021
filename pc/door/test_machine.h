// Test seam: a machine with a manual clock, a captured console, queued keys
// and DOS services that fail on demand.
#pragma once

#include <cstdint>
#include <string>

#include "pc/dos/internal.h"

namespace pc::test {

// Builds a fresh machine: manual clock starting at the given local date and
// time, console captured, no keys, no failures, empty vector table with the
// BIOS routines, all exit routines dropped.
struct StartTime {
  int year = 2026, month = 12, day = 22, hour = 12, minute = 0, second = 0;
};
void BuildMachine(StartTime start = {});

// Moves the manual clock on (Halt() does this by itself to the next event).
void Advance(int64_t ns);
// Sets the local time of day that the DOS clock shows from now on.
void SetTimeOfDay(int hour, int minute, int second);

// Queues a key; with at >= 0 it reaches the keyboard at that machine time.
void QueueKey(uint16_t code, int64_t at = -1);
void QueueText(const char* text);  // ASCII keys, "\n" is Enter

// Makes the nth next call (1 = the very next) of a DOS operation fail with
// the given DOS error.
void FailNth(DosOp op, int nth, int error);

// Counts of Halt() calls, for tests that check that waits release the CPU.
uint64_t HaltCount();

}  // namespace pc::test
