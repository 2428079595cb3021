// The line editors of $INP and $TINP: keys from the supervised waits, echo
// with erasing backspace, and the bell at a column and at the end.
#include <cstring>

#include "console/output.h"
#include "console/session_clock.h"
#include "interp/commands.h"

namespace {

constexpr int kBackspace = 8;
constexpr int kBell = 7;
constexpr int kEnter = 13;
constexpr char kTimedOut[] = "~TIMER";

// One key into the line; true when the line is complete.
bool EditKey(int key, char* buffer, int* i, int maxLength, int bellColumn) {
  if (key == kEnter) return true;
  if (key == kBackspace) {
    if (*i > 0) {
      --*i;
      SendChar(kBackspace);
    }
    return false;
  }
  if (key < 32) return false;  // other control codes, and 0 (no character)
  if (*i < maxLength) {
    buffer[(*i)++] = static_cast<char>(key);
    SendChar(key);
    if (*i == bellColumn) SendChar(kBell);
  } else {
    SendChar(kBell);
  }
  return false;
}

}  // namespace

// Enter is neither stored nor echoed, and no line end follows it.
int InputLine(char* buffer, int maxLength, int bellColumn) {
  int i = 0;
  while (!EditKey(GetKey(), buffer, &i, maxLength, bellColumn)) {
  }
  buffer[i] = 0;
  return 0;
}

// The first key starts the deadline; every later key keeps it, so the time
// covers the whole line.
int InputLineTimed(char* buffer, int seconds, int maxLength, int bellColumn) {
  int i = 0;
  int wait = seconds;
  for (;;) {
    int key = GetKeyTimed(wait);
    wait = 0;
    if (key == -1) {
      std::memcpy(buffer, kTimedOut, sizeof kTimedOut);
      return 0;
    }
    if (EditKey(key, buffer, &i, maxLength, bellColumn)) break;
  }
  buffer[i] = 0;
  return 0;
}
