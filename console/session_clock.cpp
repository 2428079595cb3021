// Session clock: the tick service on the timer interrupt, Delay, the time
// limit and inactivity watch, and the supervised key waits.
#include "console/session_clock.h"

#include "caller/caller_record.h"
#include "console/monitor.h"
#include "console/node_config.h"
#include "console/output.h"
#include "console/sysop_keys.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/session_log.h"
#include "pc/program_exit.h"
#include "pc/time_of_day.h"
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

// Runs on interrupt 08h with interrupts disabled.
void TickService() {
  if (kTickTable[clk.tickIndex])
    for (Countdown* c = clk.head; c; c = c->next) StepCountdown(c);
  if (++clk.tickIndex >= kTickEntries) clk.tickIndex = 0;
  clk.savedVector();  // the BIOS keeps its clock and acknowledges the 8259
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

// Steps 5 and 6: a key, or -1 when none was taken. A pass that found nothing
// waiting gives the host its time slice until a key, a line event or the
// next second of the clock, the finest step that the checks look at.
int TakeKey() {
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
  pc::HaltUntil(pc::dos::NextSecond());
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
    int key = TakeKey();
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
    int key = TakeKey();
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
// runs on the machine clock instead.
void Delay(int seconds) {
  RemoteDrain();
  if (seconds <= 0) return;
  if (seconds > kLongestDelay) seconds = kLongestDelay;
  if (!clk.timerHooked) {
    int64_t end = pc::Now() + seconds * kSecondNs;
    while (pc::Now() < end) pc::Halt();
    return;
  }
  auto tenths = static_cast<uint16_t>(seconds * 10);
  Countdown record{1, tenths, tenths, 0, nullptr};
  AddCountdown(&record);
  while (record.fired == 0) pc::Halt();
  RemoveCountdown(&record);
}

void ResetSessionClock() { clk = ClockState(); }
