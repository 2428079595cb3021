// The caller record and the local and default callers.
#include "caller/caller_record.h"

#include <cstring>

#include "pc/dos/time_of_day.h"

CallerRecordData CallerRecord;

namespace {
constexpr int kNameLength = 31;
constexpr int32_t kDefaultAllowance = 600;  // ten minutes
}  // namespace

void SetPaddedName(const char* text, int max) {
  if (max > kNameLength) max = kNameLength;
  int n = 0;
  for (; n < max && text[n] && text[n] != '\r' && text[n] != '\n'; ++n) CallerRecord.paddedName[n] = text[n];
  for (; n < kNameLength; ++n) CallerRecord.paddedName[n] = ' ';
  CallerRecord.paddedName[kNameLength] = 0;
}

void SetLocalCaller() {
  SetPaddedName("VYX USER", kNameLength);
}

// The session still runs on the node's port; only the caller data is made up.
void SetDefaultCaller() {
  SetPaddedName("VYX USER", kNameLength);
  CallerRecord.sysopAvail = true;
  CallerRecord.sysopSnoop = true;
  CallerRecord.sysopAnnoy = false;
  CallerRecord.graphicsMode = 2;
  CallerRecord.importTime = pc::SecondsOfDay();
  CallerRecord.sessionStart = CallerRecord.importTime;
  CallerRecord.sessionEnd = CallerRecord.sessionStart + kDefaultAllowance;
}

void FinishCallerName() {
  int n = static_cast<int>(strnlen(CallerRecord.paddedName, kNameLength));
  while (n > 0 && CallerRecord.paddedName[n - 1] == ' ') --n;
  std::memcpy(CallerRecord.callerName, CallerRecord.paddedName, n);
  CallerRecord.callerName[n] = 0;
}
