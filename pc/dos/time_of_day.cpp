// The time of day, read from the DOS clock.
#include "pc/dos/time_of_day.h"

#include "pc/dos/dos.h"

namespace pc {

int32_t ClockToSeconds(const char* text) {
  auto pair = [&](int at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  return pair(0) * 3600 + pair(3) * 60 + pair(6);
}

// The clock's own fields, as its text shows them: a key wait asks on every pass.
int32_t SecondsOfDay() {
  dos::DateTime d = dos::Now();
  return d.hour * 3600 + d.minute * 60 + d.second;
}

}  // namespace pc
