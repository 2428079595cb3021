// DOOR32.SYS, the drop file that the BBSs of today write for native doors.
#include "caller/caller_record.h"
#include "caller/drop_lines.h"
#include "caller/readers.h"

int ReadDoor32Sys(int16_t node, DropFileLine* line) {
  constexpr int kLines = 11;
  if (!PortInUse()) return 0;
  DropLine lines[kLines];
  if (ReadDropFile("DOOR32.SYS", lines, kLines) < kLines) return -1;

  line->named = true;
  line->commType = ShortNumber(lines[0].text);
  line->handle = LongNumber(lines[1].text);
  SetDefaultToggles();
  SetPaddedName(lines[5].text, 31);
  // 0 is ASCII; ANSI, Avatar, RIP and full graphics all show colour.
  CallerRecord.graphicsMode = ShortNumber(lines[9].text) >= 1 ? 2 : 0;
  SetSessionTimes(Mul32(LongNumber(lines[8].text), 60));
  if (line->commType == COMM_LOCAL) MarkCallerLocal();
  return 0;
}
