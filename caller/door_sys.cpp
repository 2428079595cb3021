// DOOR.SYS, the drop file of GAP and of the many BBSs that write its layout.
#include "caller/caller_record.h"
#include "caller/drop_lines.h"
#include "caller/readers.h"

namespace {

bool YesFlag(const char* line) {
  char c = *AfterSpaces(line);
  return c == 'Y' || c == 'y';
}

}  // namespace

int ReadDoorSys(int16_t node) {
  constexpr int kMinimum = 31;
  constexpr int kRead = 32;
  if (!PortInUse()) return 0;
  DropLine lines[kRead];
  if (ReadDropFile("DOOR.SYS", lines, kRead) < kMinimum) return -1;

  CallerRecord.sysopSnoop = YesFlag(lines[5].text);
  CallerRecord.sysopAvail = YesFlag(lines[7].text);
  CallerRecord.sysopAnnoy = false;
  SetPaddedName(AfterSpaces(lines[9].text), 31);
  const char* graphics = AfterSpaces(lines[19].text);
  CallerRecord.graphicsMode = (graphics[0] == 'G' && graphics[1] == 'R') ? 2 : 0;
  SetSessionTimes(LongNumber(AfterSpaces(lines[17].text)));
  // Line 1 is the caller's port; COM0 is the BBS's own console, and a session
  // kept on the serial port would find no carrier there.
  if (BeginsNoCase(lines[0].text, "COM0")) MarkCallerLocal();
  return 0;
}
