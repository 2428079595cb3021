// The reading rules that every drop-file reader shares: the file in BbsDir,
// line reads, fields, numbers, toggles, times and the local caller.
#pragma once

#include <cstdint>

#include "caller/shared_file.h"
#include "caller/text_case.h"

// One line read takes at most 127 characters and keeps its line end.
constexpr int kDropLineSize = 128;
struct DropLine {
  char text[kDropLineSize];
};

// Opens BbsDir followed by name, binary; false when the path does not fit or
// the open fails.
bool OpenDropFile(SharedFile* file, const char* name);
// Reads lines from the start of the file until max are read or the file ends;
// the number read.
int ReadDropLines(SharedFile* file, DropLine* lines, int max);
// Opens, reads and closes in one: the number of lines, or -1 when the file
// cannot be opened.
int ReadDropFile(const char* name, DropLine* lines, int max);

// The text after leading spaces (tabs are not passed over).
const char* AfterSpaces(const char* text);
// Characters of a field: up to the first CR, LF or NUL.
int FieldLength(const char* text);
// The field equals word, letter case ignored.
bool FieldIsNoCase(const char* text, const char* word);

// Decimal numbers: white space, an optional sign, digits; none gives 0.
// Values wrap as 16 and 32-bit two's complement numbers do.
int16_t ShortNumber(const char* text);
int32_t LongNumber(const char* text);
// Sums and products of times, in 32 bits.
int32_t Add32(int32_t a, int32_t b);
int32_t Mul32(int32_t a, int32_t b);

// What the readers know of the session and what they find for the start-up:
// whether a serial port carries the caller, and whether the drop file puts
// the caller at the BBS's own console, where the session goes on without the
// port.
struct DropSession {
  bool portInUse = false;
  bool callerLocal = false;
};
extern DropSession DropState;

// A reader on a session without a serial port reads nothing.
bool PortInUse();
// The caller sits at the BBS's own console.
void MarkCallerLocal();
// Toggles of a format that carries none: available and snoop on, annoy off.
void SetDefaultToggles();
// importTime and sessionStart now; sessionEnd allowance seconds later.
void SetSessionTimes(int32_t allowance);
