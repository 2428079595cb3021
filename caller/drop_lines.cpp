// The reading rules that every drop-file reader shares.
#include "caller/drop_lines.h"

#include <cstring>

#include "caller/bbs_dir.h"
#include "caller/caller_record.h"
#include "pc/dos/time_of_day.h"

// Turns the text of a drop file into fields, numbers and session times. A reader fetches its lines
// in one call that opens, reads and closes the file, then takes each line apart with the parsing
// functions. Lines keep their line ends, so fields stop at CR, LF or NUL. DropState carries the
// port and local-caller flags between the import, which resets it before a reader runs, and the
// readers.
bool OpenDropFile(SharedFile* file, const char* name) {
  if (!SetSharedPath(file, BbsDir, name)) return false;
  return OpenShared(file, true) == kSharedOpen;
}

// Slots past the one where reading stops are never set, so check the count before using them.
int ReadDropLines(SharedFile* file, DropLine* lines, int max) {
  int count = 0;
  while (count < max) {
    lines[count].text[0] = '\0';
    if (pc::dos::Fgets(lines[count].text, kDropLineSize, file->stream) == nullptr) break;
    ++count;
  }
  return count;
}

int ReadDropFile(const char* name, DropLine* lines, int max) {
  SharedFile file;
  if (!OpenDropFile(&file, name)) return -1;
  int count = ReadDropLines(&file, lines, max);
  CloseShared(&file);
  return count;
}

const char* AfterSpaces(const char* text) {
  while (*text == ' ') ++text;
  return text;
}

int FieldLength(const char* text) {
  int length = 0;
  while (text[length] != '\0' && text[length] != '\r' && text[length] != '\n') ++length;
  return length;
}

bool FieldIsNoCase(const char* text, const char* word) {
  return FieldLength(text) == static_cast<int>(strlen(word)) && BeginsNoCase(text, word);
}

// Unsigned arithmetic makes overflow wrap instead of being undefined: "40000" becomes -25536 as a
// ShortNumber.
static uint32_t NumberBits(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  return negative ? 0u - value : value;
}

int16_t ShortNumber(const char* text) { return static_cast<int16_t>(NumberBits(text)); }
int32_t LongNumber(const char* text) { return static_cast<int32_t>(NumberBits(text)); }

int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

DropSession DropState;

// Turns false once MarkCallerLocal has run, so readers ask on entry, before they may mark the
// caller.
bool PortInUse() { return DropState.portInUse && !DropState.callerLocal; }
void MarkCallerLocal() { DropState.callerLocal = true; }

void SetDefaultToggles() {
  CallerRecord.sysopAvail = true;
  CallerRecord.sysopSnoop = true;
  CallerRecord.sysopAnnoy = false;
}

void SetSessionTimes(int32_t allowance) {
  CallerRecord.importTime = pc::SecondsOfDay();
  CallerRecord.sessionStart = CallerRecord.importTime;
  // The end is not folded back at midnight: a start of 86000 with 600 seconds gives 86600.
  CallerRecord.sessionEnd = Add32(CallerRecord.sessionStart, allowance);
}
