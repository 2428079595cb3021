// SFDOORS.DAT and its siblings, the drop files of Spitfire.
#include "caller/caller_record.h"
#include "caller/drop_lines.h"
#include "caller/readers.h"

// Fills the caller record from a drop file, and only when a port is in use; a line count below 20
// gives -1 before any field is taken.
int ReadSpitfire(int16_t node, const char* fileName) {
  constexpr int kMinimum = 20;
  constexpr int kRead = 21;
  if (!PortInUse()) return 0;
  DropLine lines[kRead];
  if (ReadDropFile(fileName, lines, kRead) < kMinimum) return -1;

  if (ShortNumber(lines[4].text) == 0) MarkCallerLocal();
  SetPaddedName(AfterSpaces(lines[1].text), 31);
  // Minutes become seconds: 45 is passed on as 2700.
  SetSessionTimes(Mul32(LongNumber(AfterSpaces(lines[6].text)), 60));
  CallerRecord.graphicsMode = FieldIsNoCase(AfterSpaces(lines[9].text), "TRUE") ? 2 : 0;
  SetDefaultToggles();
  return 0;
}
