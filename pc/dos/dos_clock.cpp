// The DOS clock: the host's local time read once at start, then run on the
// machine's monotonic clock, as DOS ran its clock from the BIOS tick. A
// daylight-saving change or a host clock step never moves it.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pc/dos/dos.h"
#include "pc/dos/internal.h"
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

struct ClockState {
  int64_t localAtOrigin = 0;  // local wall seconds (as if UTC) at machine time 0
  int64_t nsAtOrigin = 0;     // sub-second part at machine time 0
  // The last second broken down and as text: a key wait looks at the clock
  // on every pass, and the fields change once a second.
  int64_t brokenSecond = INT64_MIN;
  tm broken{};
  int64_t textSecond = INT64_MIN;
  char text[25] = {};
};
ClockState dosClock;

int64_t LocalNs() { return dosClock.localAtOrigin * 1000000000LL + dosClock.nsAtOrigin + Now(); }

}  // namespace

namespace internal {

void StartClock() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  int64_t machineNow = Now();
  dosClock.localAtOrigin = timegm(&local);
  dosClock.nsAtOrigin = ts.tv_nsec - machineNow;
}

void StartProgramMachine() {
  BuildOnHost();
  StartClock();
}

void StartManualClock(int64_t localSeconds) {
  dosClock.localAtOrigin = localSeconds;
  dosClock.nsAtOrigin = -Now();
}

void SetManualTimeOfDay(int hour, int minute, int second) {
  int64_t now = LocalNs() / 1000000000LL;
  int64_t midnight = now - ((now % 86400) + 86400) % 86400;
  int64_t target = midnight + hour * 3600 + minute * 60 + second;
  dosClock.localAtOrigin += target - now;
}

}  // namespace internal

namespace dos {
namespace {

DateTime FromTm(const tm& t) {
  DateTime d{};
  d.year = t.tm_year + 1900;
  d.month = t.tm_mon + 1;
  d.day = t.tm_mday;
  d.weekday = t.tm_wday;
  d.hour = t.tm_hour;
  d.minute = t.tm_min;
  d.second = t.tm_sec;
  return d;
}

}  // namespace

DateTime Now() {
  // A call before any machine was built builds one, its clock started.
  if (!internal::Built()) internal::StartProgramMachine();
  int64_t ns = LocalNs();
  int64_t second = ns / 1000000000LL;
  if (second != dosClock.brokenSecond) {
    time_t secs = static_cast<time_t>(second);
    gmtime_r(&secs, &dosClock.broken);
    dosClock.brokenSecond = second;
  }
  DateTime d = FromTm(dosClock.broken);
  d.hundredths = static_cast<int>((ns % 1000000000LL) / 10000000LL);
  return d;
}

// A file's stamp in the host's local time, as DOS keeps file dates.
DateTime FileDateTime(int64_t mtime) {
  time_t t = static_cast<time_t>(mtime);
  tm local{};
  localtime_r(&t, &local);
  return FromTm(local);
}

int64_t NextSecond() {
  int64_t ns = LocalNs();
  int64_t intoSecond = ((ns % 1000000000LL) + 1000000000LL) % 1000000000LL;
  return pc::Now() + (1000000000LL - intoSecond);
}

void DateTimeText(char out[25]) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  DateTime d = Now();
  if (dosClock.brokenSecond != dosClock.textSecond) {
    snprintf(dosClock.text, 25, "%s %s %02d %02d:%02d:%02d %04d", kDays[d.weekday],
             kMonths[d.month - 1], d.day, d.hour, d.minute, d.second, d.year % 10000);
    dosClock.textSecond = dosClock.brokenSecond;
  }
  memcpy(out, dosClock.text, 25);
}

}  // namespace dos
}  // namespace pc
