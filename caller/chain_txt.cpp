// CHAIN.TXT, the drop file of WWIV.
#include <cstring>

#include "caller/caller_record.h"
#include "caller/drop_lines.h"
#include "caller/readers.h"

namespace {

// A remote caller's connect speed; anything else is the console.
bool RemoteSpeed(const char* line) {
  static const char* const kSpeeds[] = {"300", "450", "1200", "2400", "4800", "9600", "19200"};
  for (const char* speed : kSpeeds) {
    // Only the start is compared, because the line still carries its line end: "19200\r\n" matches
    // "19200".
    if (strncmp(line, speed, strlen(speed)) == 0) return true;
  }
  return false;
}

}  // namespace

int ReadChainTxt(int16_t node) {
  constexpr int kMinimum = 21;
  constexpr int kRead = 22;
  if (!PortInUse()) return 0;
  DropLine lines[kRead];
  if (ReadDropFile("CHAIN.TXT", lines, kRead) < kMinimum) return -1;

  if (!RemoteSpeed(AfterSpaces(lines[19].text))) MarkCallerLocal();
  SetPaddedName(AfterSpaces(lines[2].text), 31);
  CallerRecord.graphicsMode = *AfterSpaces(lines[13].text) == '1' ? 2 : 0;
  // This field is already in seconds, so it is not multiplied by 60 as the minute fields of other
  // formats are.
  SetSessionTimes(LongNumber(AfterSpaces(lines[15].text)));
  SetDefaultToggles();
  return 0;
}
