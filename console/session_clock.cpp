// Session clock: the tick service on the timer interrupt, Delay, the time
// limit and inactivity watch, and the supervised key waits.
#include "console/session_clock.h"

#include <algorithm>

#include "caller/caller_record.h"
#include "console/monitor.h"
#include "console/node_config.h"
#include "console/output.h"
#include "console/sysop_keys.h"
#include "pc/dos/dos.h"
#include "pc/dos/time_of_day.h"
#include "pc/machine/machine.h"
#include "pc/machine/program_exit.h"
#include "pc/sysop/session_log.h"
#include "serial/port_ops.h"

namespace {

constexpr uint8_t kTimerVector = 0x08;
constexpr int32_t kInactiveSeconds = 180;
constexpr int32_t kWarningSeconds = 300;
// A countdown holds 16 bits of tenths.
constexpr int kLongestDelay = 65535 / 10;
constexpr int64_t kSecondNs = 1000000000LL;

// 50 steps in 91 ticks: 91 ticks of the PC timer are 5.0 seconds, so a step
// is a tenth of a second. Eight groups of 0,1,0,1,0,1,0,1,0,1,1 and 0,1,1.
constexpr int kTickEntries = 91;
constexpr uint8_t kTickTable[kTickEntries] = {
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1,  //
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1,  //
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1,  //
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1,  //
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1,  //
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1,  //
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1,  //
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1,  //
    0, 1, 1,
};

struct ClockState {
  bool warningPending = true;
  int32_t lastActivity = 0;
  int32_t timerStart = 0;
  int32_t deadline = 0;
  bool timerHooked = false;
  bool unhookRegistered = false;
  uint16_t tickIndex = 0;
  int64_t lastTick = 0;       // grid number of the last tick served (or hooked at)
  Countdown* head = nullptr;  // read by the tick service
  pc::Isr savedVector = nullptr;
};
ClockState clk;

bool LocalSession() { return ActivePort == 0; }

void StepCountdown(Countdown* c) {
  if (c->mode == 0) {
    if (++c->count == c->reload) {
      c->count = 0;
      c->fired = static_cast<int16_t>(c->fired + 1);
    }
    return;
  }
  if (c->fired != 0) return;
  if (--c->count == 0) {
    c->count = c->reload;
    c->fired = static_cast<int16_t>(c->fired + 1);
  }
}

// The number on the timer's grid of the last tick at or before machine time
// t (TickNs rounds down, so the quotient can be one short).
int64_t TickAt(int64_t t) {
  auto n = static_cast<int64_t>(static_cast<__int128>(t) * pc::kPitHz / (65536LL * 1000000000LL));
  while (pc::TickNs(n + 1) <= t) ++n;
  return n;
}

// Runs on interrupt 08h with interrupts disabled. A wait that slept through
// ticks (they reach the 8259 as one request) gets every one of them here, so
// the countdowns advance by the time that passed.
void TickService() {
  int64_t tick = TickAt(pc::Now());
  int64_t periods = tick > clk.lastTick ? tick - clk.lastTick : 1;
  clk.lastTick = std::max(tick, clk.lastTick);
  for (; periods > 0; --periods) {
    if (kTickTable[clk.tickIndex])
      for (Countdown* c = clk.head; c; c = c->next) StepCountdown(c);
    if (++clk.tickIndex >= kTickEntries) clk.tickIndex = 0;
  }
  clk.savedVector();  // the BIOS keeps its clock and acknowledges the 8259
}

// The machine time of the tick at which a countdown of `count` steps still
// to go fires, with nothing but ticks in between.
int64_t FireTime(uint16_t count) {
  int64_t ticks = 0;
  for (uint16_t index = clk.tickIndex; count > 0; index = (index + 1) % kTickEntries) {
    ++ticks;
    if (kTickTable[index]) --count;
  }
  return pc::TickNs(clk.lastTick + ticks);
}

// Steps 2 to 4 of a key wait; 0 when the wait may go on. *now gets the time
// read for the inactivity check, moved past midnight relative to the start.
int WatchSession(int32_t* now) {
  if (CarrierLost()) return KEY_NO_CARRIER;
  int32_t t = pc::SecondsOfDay();
  if (t < clk.lastActivity) t += pc::kDaySeconds;
  *now = t;
  if (t > clk.lastActivity + kInactiveSeconds) return KEY_NOT_ACTIVE;
  switch (CheckTimeLimit()) {
    case -1:
      return KEY_TIME_WARNING;
    case -2:
      return KEY_TIMEOUT;
  }
  return 0;
}

// Seconds from the clock's reading t, wrapped past midnight against base as
// the checks wrap it, until t passes limit.
int32_t SecondsTillPast(int32_t t, int32_t base, int32_t limit) {
  if (t < base) t += pc::kDaySeconds;
  return limit + 1 - t;
}

// The machine time at which the checks of steps 2 to 4 could first come out
// otherwise: the second at which the inactivity limit, the time warning, the
// session's end or a timed wait's deadline is passed. Until then only input,
// the line or a signal changes what the wait does.
int64_t NextCheck(bool timed) {
  int32_t t = pc::SecondsOfDay();
  int32_t first = SecondsTillPast(t, clk.lastActivity, clk.lastActivity + kInactiveSeconds);
  if (!LocalSession()) {
    int32_t start = CallerRecord.importTime, end = CallerRecord.sessionEnd;
    first = std::min(first, SecondsTillPast(t, start, end));
    if (clk.warningPending)
      first = std::min(first, SecondsTillPast(t, start, end - kWarningSeconds));
  }
  if (timed) first = std::min(first, SecondsTillPast(t, clk.timerStart, clk.deadline));
  if (first < 1) first = 1;
  return pc::dos::NextSecond() + (first - 1) * kSecondNs;
}

// Steps 5 and 6: a key, or -1 when none was taken. A pass that found nothing
// waiting gives the host its time slice until a key, a line event, a signal
// or the next second at which a check could come out otherwise.
int TakeKey(bool timed) {
  switch (InputWaiting()) {
    case 1:
      return SysopKey();
    case 2:
      if (int ch = RemoteReadChar() & 0x7F) {
        NoteCallerKey();
        return ch;
      }
      return -1;
  }
  pc::HaltUntil(NextCheck(timed));
  return -1;
}

[[noreturn]] void EndSession(const char* message, const char* reason) {
  pc::sessionlog::NoteEnd(reason);
  SendText("%s", message);
  Delay(5);
  pc::ExitProgram(-1);
}

// The time warning: three bells a second apart, then the wait goes on.
void RingWarning() {
  for (int i = 0; i < 3; ++i) {
    SendChar(7);
    Delay(1);
  }
}

constexpr char kNoCarrier[] = "\r\n\r\nError - No carrier\a\r\n";

// The machine found the caller gone outside a key wait (a hang-up of the
// line's terminal, the carrier watchdog): the session ends as a key wait
// ends it when carrier is lost.
void EndOnCallerGone(pc::CallerGoneCause cause) {
  EndSession(kNoCarrier, cause == pc::CallerGoneCause::Watchdog ? "watchdog" : "no-carrier");
}

int ActOnEvent(int result) {
  switch (result) {
    case KEY_NO_CARRIER:
      EndSession(kNoCarrier, "no-carrier");
    case KEY_NOT_ACTIVE:
      EndSession("\r\n\r\nError - No keyboard activity\a\r\n", "inactivity");
    case KEY_TIMEOUT:
      EndSession("\r\n\r\nError - Timelimit exceeded\a\r\n", "time-limit");
    case KEY_TIME_WARNING:
      RingWarning();
      return 0;
  }
  return result;
}

}  // namespace

int CheckTimeLimit() {
  if (LocalSession()) return 0;
  int32_t now = pc::SecondsOfDay();
  if (now < CallerRecord.importTime) now += pc::kDaySeconds;
  if (now > CallerRecord.sessionEnd) return -2;
  if (!clk.warningPending) return 0;
  if (now > CallerRecord.sessionEnd - kWarningSeconds) {
    clk.warningPending = false;
    return -1;
  }
  return 0;
}

int WaitKey() {
  clk.lastActivity = pc::SecondsOfDay();
  for (;;) {
    int32_t now;
    if (int event = WatchSession(&now)) return event;
    int key = TakeKey(false);
    if (key >= 0) return key;
  }
}

int WaitKeyTimed(int seconds) {
  clk.lastActivity = pc::SecondsOfDay();
  if (seconds != 0) {
    clk.timerStart = clk.lastActivity;
    clk.deadline = clk.timerStart + seconds;
  }
  for (;;) {
    int32_t now;
    if (int event = WatchSession(&now)) return event;
    if (now < clk.timerStart) now += pc::kDaySeconds;
    if (now > clk.deadline) return KEY_TIMER;
    int key = TakeKey(true);
    if (key >= 0) return key;
  }
}

int GetKey() { return ActOnEvent(WaitKey()); }

int GetKeyTimed(int seconds) {
  int result = WaitKeyTimed(seconds);
  if (result == KEY_TIMER) return -1;
  return ActOnEvent(result);
}

void HookTimer() {
  pc::OnCallerGone(EndOnCallerGone);
  if (clk.timerHooked) return;
  clk.savedVector = pc::GetVector(kTimerVector);
  clk.tickIndex = 0;
  clk.lastTick = TickAt(pc::Now());
  clk.head = nullptr;
  pc::SetVector(kTimerVector, TickService);
  if (!clk.unhookRegistered) {
    pc::AtExit(UnhookTimer);
    clk.unhookRegistered = true;
  }
  pc::OnProgramExit(UnhookTimer);
  clk.timerHooked = true;
}

void UnhookTimer() {
  if (!clk.timerHooked) return;
  pc::SetVector(kTimerVector, clk.savedVector);
  clk.timerHooked = false;
}

void AddCountdown(Countdown* record) {
  // Time that passed before the countdown was added is never counted in it:
  // a tick still pending steps it once, as the next tick would.
  clk.lastTick = std::max(clk.lastTick, TickAt(pc::Now()));
  record->fired = 0;
  record->next = nullptr;
  record->count = record->mode == 0 ? 0 : record->reload;
  Countdown** link = &clk.head;
  while (*link) link = &(*link)->next;
  pc::DisableInterrupts();
  *link = record;
  pc::EnableInterrupts();
}

int RemoveCountdown(Countdown* record) {
  for (Countdown** link = &clk.head; *link; link = &(*link)->next) {
    if (*link == record) {
      pc::DisableInterrupts();
      *link = record->next;
      pc::EnableInterrupts();
      return 0;
    }
  }
  return -1;
}

// A delay of 0 or fewer seconds waits for nothing; a longer one than the
// 16-bit count of tenths holds is cut to 6553 seconds. While the timer is
// given back (a DOS command runs) nothing steps a countdown, so the wait
// runs on the machine clock instead. Either way the host sleeps until the
// tick that ends the delay, unless something else wakes it.
void Delay(int seconds) {
  RemoteDrain();
  if (seconds <= 0) return;
  if (seconds > kLongestDelay) seconds = kLongestDelay;
  if (!clk.timerHooked) {
    int64_t end = pc::Now() + seconds * kSecondNs;
    while (pc::Now() < end) pc::HaltUntil(end);
    return;
  }
  auto tenths = static_cast<uint16_t>(seconds * 10);
  Countdown record{1, tenths, tenths, 0, nullptr};
  AddCountdown(&record);
  while (record.fired == 0) pc::HaltUntil(FireTime(record.count));
  RemoveCountdown(&record);
}

void ResetSessionClock() { clk = ClockState(); }
