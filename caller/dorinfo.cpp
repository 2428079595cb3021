// The DORINFO drop file of QBBS and RBBS, and RBBS's MESSAGES node record.
#include <cstring>

#include "caller/caller_record.h"
#include "caller/drop_lines.h"
#include "caller/readers.h"

namespace {

constexpr int kDorinfoLines = 12;
constexpr int kNodeRecordSize = 128;

// The flags of the node's 128-byte record in MESSAGES.
struct NodeFlags {
  bool avail, annoy, snoop, local;
};

// Node 0 reads the record at offset 128, as node 1 does: record 0 of the
// file is not a node's.
bool ReadNodeRecord(int16_t node, NodeFlags* flags) {
  SharedFile file;
  if (!OpenDropFile(&file, "MESSAGES")) return false;
  char record[kNodeRecordSize];
  int64_t offset = static_cast<int64_t>(node == 0 ? 1 : node) * kNodeRecordSize;
  int64_t position = 0;
  size_t got = 0;
  bool ok = pc::dos::Seek(file.handle, offset, 0, &position) == pc::dos::kOk &&
            pc::dos::Read(file.handle, record, kNodeRecordSize, &got) == pc::dos::kOk &&
            got == kNodeRecordSize;
  if (ok) *flags = {record[32] == '1', record[34] == '1', record[58] == '1', record[54] == '-' && record[55] == '1'};
  CloseShared(&file);
  return ok;
}

// First name, one space, last name, within the 31 characters of the name.
void SetDorinfoName(const char* first, const char* last) {
  char name[32];
  int length = FieldLength(first);
  if (length > 31) length = 31;
  memcpy(name, first, length);
  if (length < 31) {
    name[length++] = ' ';
    int lastLength = FieldLength(last);
    if (lastLength > 31 - length) lastLength = 31 - length;
    memcpy(name + length, last, lastLength);
    length += lastLength;
  }
  name[length] = '\0';
  SetPaddedName(name, 31);
}

}  // namespace

char DorinfoNodeChar(int16_t node) {
  if (node < 0 || node > 35) return 0;
  return static_cast<char>(node < 10 ? '0' + node : 'A' + node - 10);
}

int ReadDorinfo(int16_t node, DorinfoVariant variant) {
  if (!PortInUse()) return 0;
  // The node record counts as soon as it is read: when the DORINFO file then
  // fails, its message goes where the record says (not to a caller at the
  // console, not to a screen the sysop does not watch).
  if (variant == DorinfoVariant::Rbbs) {
    NodeFlags flags{};
    if (!ReadNodeRecord(node, &flags)) return -1;
    if (flags.local) MarkCallerLocal();
    CallerRecord.sysopAvail = flags.avail;
    CallerRecord.sysopAnnoy = flags.annoy;
    CallerRecord.sysopSnoop = flags.snoop;
  }
  char nodeChar = DorinfoNodeChar(node);
  if (nodeChar == 0) return -1;
  char fileName[] = "DORINFOx.DEF";
  fileName[7] = nodeChar;
  DropLine lines[kDorinfoLines];
  if (ReadDropFile(fileName, lines, kDorinfoLines) < kDorinfoLines) return -1;

  SetDorinfoName(lines[6].text, lines[7].text);
  const char* graphics = lines[9].text;
  if (variant == DorinfoVariant::Qbbs) {
    CallerRecord.graphicsMode = (graphics[0] >= '0' && graphics[0] <= '9') ? graphics[0] - '0' : 0;
    SetDefaultToggles();
  } else {
    CallerRecord.graphicsMode = ShortNumber(graphics);
  }
  SetSessionTimes(Mul32(ShortNumber(lines[11].text), 60));
  if (BeginsNoCase(lines[3].text, "COM0")) MarkCallerLocal();
  return 0;
}
