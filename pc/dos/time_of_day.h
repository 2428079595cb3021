// The time of day as sessions count it: seconds since midnight by the DOS
// clock. Counts that run past midnight add a day.
#pragma once

#include <cstdint>

namespace pc {

constexpr int32_t kDaySeconds = 86400;

// "HH:MM:SS" (the time part of DateTimeText) in seconds since midnight.
int32_t ClockToSeconds(const char* text);
int32_t SecondsOfDay();

}  // namespace pc
