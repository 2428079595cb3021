// PCBOARD.SYS: the 128-byte record of PCBoard, older and version 14 layouts.
#include <cstring>

#include "caller/caller_record.h"
#include "caller/drop_lines.h"
#include "caller/readers.h"
#include "pc/dos/time_of_day.h"

namespace {

// Reads the PCBOARD.SYS record whole and picks the caller's fields out of it at fixed offsets.
// Both layouts share the sysop flags near the front, while name, graphics and times lie elsewhere
// in each. CallerRecord changes only after a full record has been read, so a failed read leaves it
// as it was.
constexpr int kRecordSize = 128;

// Assembled low byte first, whatever the host's byte order or the field's alignment: 2C 01 00 00
// gives 300.
int32_t Little32(const uint8_t* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

int16_t Little16(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

bool ReadRecord(uint8_t record[kRecordSize]) {
  SharedFile file;
  if (!OpenDropFile(&file, "PCBOARD.SYS")) return false;
  int64_t position = 0;
  size_t got = 0;
  // A record shorter than 128 bytes is refused, since later offsets would read unset memory.
  bool ok = pc::dos::Seek(file.handle, 0, 0, &position) == pc::dos::kOk &&
            pc::dos::Read(file.handle, record, kRecordSize, &got) == pc::dos::kOk && got == kRecordSize;
  CloseShared(&file);
  return ok;
}

// A fixed-width text field, cut at CR, LF or NUL, as SetPaddedName takes it.
void SetNameField(const uint8_t* field, int width) {
  // The width must stay below 32 to leave room for the NUL; 27 and 25 are passed.
  char name[32];
  memcpy(name, field, width);
  name[width] = '\0';
  SetPaddedName(name, width);
}

}  // namespace

int ReadPcboardSys(int16_t node, PcboardLayout layout) {
  if (!PortInUse()) return 0;
  uint8_t record[kRecordSize];
  if (!ReadRecord(record)) return -1;

  // The flags are "-1" for on and " 0" for off.
  CallerRecord.sysopSnoop = record[1] == '1';
  CallerRecord.sysopAvail = record[5] == '1';
  CallerRecord.sysopAnnoy = false;

  if (layout == PcboardLayout::Older) {
    SetNameField(record + 14, 27);
    CallerRecord.graphicsMode = (record[56] == ' ' && record[57] == '0') ? 0 : 2;
    CallerRecord.importTime = pc::SecondsOfDay();
    // This layout brings its own start time, so SetSessionTimes, which starts the session now,
    // does not fit.
    CallerRecord.sessionStart = Little32(record + 72);
    CallerRecord.sessionEnd = Add32(CallerRecord.sessionStart, Little32(record + 76));
  } else {
    if (memcmp(record + 18, "LOCAL", 5) == 0 || memcmp(record + 18, "Local", 5) == 0) MarkCallerLocal();
    SetNameField(record + 84, 25);
    CallerRecord.graphicsMode = record[11] == '0' ? 0 : 2;
    // Minutes become seconds here: 45 allows 2700.
    SetSessionTimes(Mul32(Little16(record + 109), 60));
  }
  return 0;
}
