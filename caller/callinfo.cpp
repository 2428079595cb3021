// CALLINFO.BBS, the drop file of Wildcat.
#include "caller/caller_record.h"
#include "caller/drop_lines.h"
#include "caller/readers.h"

// Fills the CallerRecord from 28 text lines, where the fifth holds minutes and a last line of
// LOCAL moves the caller to the console. Without a port it returns 0 and changes nothing; a short
// file gives -1.
int ReadCallinfo(int16_t node) {
  constexpr int kLines = 28;
  if (!PortInUse()) return 0;
  DropLine lines[kLines];
  if (ReadDropFile("CALLINFO.BBS", lines, kLines) < kLines) return -1;

  SetDefaultToggles();
  SetPaddedName(lines[0].text, 31);
  CallerRecord.graphicsMode = BeginsNoCase(lines[5].text, "MONO") ? 0 : 2;
  SetSessionTimes(Mul32(LongNumber(lines[4].text), 60));
  if (FieldIsNoCase(AfterSpaces(lines[27].text), "LOCAL")) MarkCallerLocal();
  return 0;
}
