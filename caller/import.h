// VYX.CFG and the drop-file import.
#pragma once

#include <cstdint>

#include "caller/drop_file_line.h"

struct SessionConfigData {
  char bbsTypeWord[81] = {};
  char dropFileDir[82] = {};
  int16_t capMinutes = 0;
};
extern SessionConfigData SessionConfig;

// Reads VYX.CFG (current directory, then the YEX directory); false when it
// is unreadable or short. VYX_DROPDIR, when set, stands for line 2.
bool ReadSessionConfig();
// Line 1 of VYX.CFG alone names a type whose drop file says where the
// caller's line is. The start-up asks before the local screen starts: that
// caller may be on the door's own standard I/O.
bool ConfigNamesCallerLine();
// What the import found, for the start-up to apply to the node's port and
// the local screen (the toggles are in the CallerRecord).
struct ImportResult {
  enum Status { kImported, kUnknownBbsType, kUnreadable };
  Status status = kImported;
  const char* failure = nullptr;  // kUnreadable: the message to show
  bool callerLocal = false;       // the caller sits at the BBS's own console
  DropFileLine line;              // where the drop file says the caller is
};
// Sets BbsDir to the drop-file directory, reads the drop file of the BBS
// type into the CallerRecord and caps the session at capMinutes. portInUse:
// a serial port carries the caller.
ImportResult ImportCaller(int16_t node, const SessionConfigData& config, bool portInUse);
