// The caller record and the local and default callers.
#pragma once

#include <cstdint>

struct CallerRecordData {
  char paddedName[32] = {};  // 31 characters, space padded
  char callerName[32] = {};
  bool sysopAvail = false;
  bool sysopAnnoy = false;
  bool sysopSnoop = false;
  int16_t graphicsMode = 0;
  int32_t importTime = 0;
  int32_t sessionStart = 0;
  int32_t sessionEnd = 0;
};
extern CallerRecordData CallerRecord;

// The caller at the local console (the start-up gives up the port for it).
void SetLocalCaller();
void SetDefaultCaller();
void FinishCallerName();
// Fills paddedName from text (at most max characters, up to CR, LF or NUL).
void SetPaddedName(const char* text, int max);
