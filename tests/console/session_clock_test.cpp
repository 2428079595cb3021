// The session clock on the manual clock: tick table, countdowns, Delay, the
// time limit with its midnight rule, inactivity, the shared deadline and the
// fatal ends of the key waits.
#include "console/session_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "caller/caller_record.h"
#include "console/node_config.h"
#include "console/sysop_keys.h"
#include "pc/bios/bios.h"
#include "pc/door/test_machine.h"
#include "pc/dos/time_of_day.h"
#include "pc/machine/machine.h"
#include "tests/console/caller_line.h"
#include "tests/support/fresh_session.h"

namespace {

constexpr int64_t kSecond = 1000000000LL;

void Fresh(pc::test::StartTime start = {}) {
  testsupport::ResetSession(start);
  HookTimer();
}

// A caller on COM1 whose time runs from now for the given seconds.
pc::test::ScriptedLine* Remote(int32_t secondsLeft) {
  auto* line = ConnectCaller();
  CallerRecord.importTime = CallerRecord.sessionStart = pc::SecondsOfDay();
  CallerRecord.sessionEnd = CallerRecord.sessionStart + secondsLeft;
  return line;
}

TEST(SessionClock, TickTableSteps50TimesIn91TicksAndChainsEveryTick) {
  Fresh();
  Countdown steps{0, 0, 65535, 0, nullptr};
  AddCountdown(&steps);
  uint32_t biosBefore = pc::BiosTickCount();
  for (int i = 0; i < 91; ++i) pc::Halt();
  EXPECT_EQ(steps.count, 50);
  EXPECT_EQ(pc::BiosTickCount() - biosBefore, 91u) << "every tick reaches the BIOS routine";
  for (int i = 0; i < 91 * 3; ++i) pc::Halt();
  EXPECT_EQ(steps.count, 200);
  EXPECT_EQ(RemoveCountdown(&steps), 0);
}

TEST(SessionClock, DelayOfThreeSecondsIsThirtyStepsFromAnyTickIndex) {
  for (int offset = 0; offset < 91; ++offset) {
    Fresh();
    for (int i = 0; i < offset; ++i) pc::Halt();
    Countdown steps{0, 0, 65535, 0, nullptr};
    AddCountdown(&steps);
    int64_t before = pc::Now();
    Delay(3);
    ASSERT_EQ(steps.count, 30) << "tick index " << offset;
    int64_t took = pc::Now() - before;
    EXPECT_GE(took, pc::TickNs(53)) << offset;
    EXPECT_LE(took, pc::TickNs(56)) << offset;
  }
}

TEST(SessionClock, CountdownRulesAndRemoval) {
  Fresh();
  Countdown repeat{0, 99, 3, 9, nullptr};   // AddCountdown clears count and fired
  Countdown once{1, 0, 2, 0, nullptr};
  Countdown third{1, 0, 1, 0, nullptr};
  AddCountdown(&repeat);
  AddCountdown(&once);
  AddCountdown(&third);
  EXPECT_EQ(repeat.count, 0);
  EXPECT_EQ(once.count, 2);
  EXPECT_EQ(RemoveCountdown(&third), 0);
  EXPECT_EQ(RemoveCountdown(&third), -1) << "no longer in the list";
  while (repeat.fired < 2 || repeat.count != 1) pc::Halt();  // 7 steps
  EXPECT_EQ(once.fired, 1) << "a countdown fires once and then rests";
  EXPECT_EQ(once.count, 2);
  EXPECT_EQ(third.fired, 0) << "an unlinked record is not stepped";
  EXPECT_EQ(RemoveCountdown(&repeat), 0);
  EXPECT_EQ(once.next, nullptr);
  EXPECT_EQ(RemoveCountdown(&once), 0);
}

TEST(SessionClock, HookTwiceThenUnhookGivesTheOriginalVectorBack) {
  Fresh();
  UnhookTimer();
  pc::Isr bios = pc::GetVector(8);
  HookTimer();
  pc::Isr service = pc::GetVector(8);
  EXPECT_NE(service, bios);
  HookTimer();
  EXPECT_EQ(pc::GetVector(8), service);
  UnhookTimer();
  EXPECT_EQ(pc::GetVector(8), bios);
  UnhookTimer();
  EXPECT_EQ(pc::GetVector(8), bios);
}

TEST(SessionClock, DelayEdgeCases) {
  Fresh();
  int64_t t0 = pc::Now();
  Delay(0);
  Delay(-5);
  EXPECT_EQ(pc::Now(), t0) << "no wait for nothing";

  Delay(70000);  // more tenths than 16 bits hold: cut to 6553 s
  // 50 steps take 91 ticks, 4.998 s
  EXPECT_NEAR(static_cast<double>(pc::Now() - t0) / kSecond, 6553.0 * 91 * 65536 / pc::kPitHz / 5, 0.1);

  UnhookTimer();  // as while a DOS command runs: the machine clock waits
  t0 = pc::Now();
  Delay(2);
  EXPECT_GE(pc::Now() - t0, 2 * kSecond);
  EXPECT_LT(pc::Now() - t0, 2 * kSecond + pc::TickNs(2));
}

TEST(SessionClock, TimeOfDay) {
  Fresh({2026, 12, 22, 23, 59, 58});
  EXPECT_EQ(pc::SecondsOfDay(), 86398);
  pc::test::Advance(2 * kSecond);
  EXPECT_EQ(pc::SecondsOfDay(), 0);
  EXPECT_EQ(pc::ClockToSeconds("07:08:09"), 7 * 3600 + 8 * 60 + 9);
}

TEST(SessionClock, TimeLimitCountsPastMidnightFromTheImportTime) {
  Fresh({2026, 12, 22, 23, 50, 0});
  Remote(0);
  CallerRecord.sessionEnd = 86400 + 500;  // 00:08:20
  pc::test::SetTimeOfDay(0, 8, 0);
  EXPECT_EQ(CheckTimeLimit(), -1) << "00:08:00 is 86400 + 480, within 300 s of the end";
  pc::test::SetTimeOfDay(0, 10, 0);
  EXPECT_EQ(CheckTimeLimit(), -2);
}

// Both limits are "later than": the last second of the caller's time is
// still the caller's, and the warning starts 299 seconds before the end.
TEST(SessionClock, TimeLimitBoundaries) {
  struct Case {
    int32_t secondsLeft;
    int expected;
  } const cases[] = {{300, 0}, {299, -1}, {0, -1}, {-1, -2}};
  for (const Case& c : cases) {
    Fresh();
    Remote(c.secondsLeft);
    EXPECT_EQ(CheckTimeLimit(), c.expected) << c.secondsLeft << " s left";
  }
}

TEST(SessionClock, WarningOnceThenTimeout) {
  Fresh();
  Remote(600);
  pc::test::QueueKey('a', 10 * kSecond);
  EXPECT_EQ(WaitKey(), 'a');
  pc::test::Advance(301 * kSecond);
  EXPECT_EQ(WaitKey(), KEY_TIME_WARNING);
  CallerRecord.sessionEnd += 3600;  // more time does not bring the warning back
  pc::test::QueueKey('b', pc::Now() + kSecond);
  EXPECT_EQ(WaitKey(), 'b');
  CallerRecord.sessionEnd -= 3600;
  pc::test::Advance(300 * kSecond);
  EXPECT_EQ(WaitKey(), KEY_TIMEOUT);
  pc::test::QueueKey('c');
  EXPECT_EQ(WaitKey(), KEY_TIMEOUT) << "the checks come before the keys";
}

TEST(SessionClock, LocalSessionWatchesOnlyInactivity) {
  Fresh();
  CallerRecord.sessionEnd = 0;  // long past, but not watched locally
  CallerRecord.importTime = pc::SecondsOfDay();
  EXPECT_EQ(CheckTimeLimit(), 0);
  pc::test::QueueKey(pc::bios::kKeyF10);
  EXPECT_EQ(WaitKey(), 0) << "a function key is a key without a character";
  int64_t before = pc::Now();
  EXPECT_EQ(WaitKey(), KEY_NOT_ACTIVE);
  EXPECT_GT(pc::Now() - before, 180 * kSecond);
  EXPECT_LE(pc::Now() - before, 182 * kSecond);
}

TEST(SessionClock, AKeyEvery170SecondsIsNeverInactive) {
  Fresh();
  for (int k = 1; k <= 6; ++k) pc::test::QueueKey('x', k * 170 * kSecond);
  for (int k = 1; k <= 6; ++k) ASSERT_EQ(WaitKey(), 'x') << k;
  EXPECT_EQ(WaitKey(), KEY_NOT_ACTIVE);
}

TEST(SessionClock, TimedWaitsShareOneDeadline) {
  Fresh();
  int64_t start = pc::Now();
  pc::test::QueueKey('k', start + 4 * kSecond);
  EXPECT_EQ(WaitKeyTimed(10), 'k');
  EXPECT_EQ(WaitKeyTimed(0), KEY_TIMER);
  int64_t took = pc::Now() - start;
  EXPECT_GT(took, 10 * kSecond) << "ends at the first call's deadline";
  EXPECT_LE(took, 12 * kSecond) << "not ten seconds after the key";
  EXPECT_EQ(WaitKeyTimed(0), KEY_TIMER) << "a passed deadline ends at once";
}

// The waits measure from their start across midnight: the inactivity limit,
// and a shared deadline set before midnight and waited for after it.
TEST(SessionClock, WaitsCountAcrossMidnight) {
  Fresh({2026, 12, 22, 23, 58, 30});
  int64_t start = pc::Now();
  EXPECT_EQ(WaitKey(), KEY_NOT_ACTIVE);
  EXPECT_GT(pc::Now() - start, 180 * kSecond);
  EXPECT_LE(pc::Now() - start, 182 * kSecond);

  Fresh({2026, 12, 22, 23, 59, 55});
  start = pc::Now();
  pc::test::QueueKey('k', start + 3 * kSecond);
  EXPECT_EQ(WaitKeyTimed(10), 'k');
  pc::test::SetTimeOfDay(0, 0, 3);
  EXPECT_EQ(WaitKeyTimed(0), KEY_TIMER);
  EXPECT_EQ(pc::SecondsOfDay(), 6) << "the first second past the deadline of 23:59:55 + 10";
}

TEST(SessionClock, InactivityComesBeforeALongDeadline) {
  Fresh();
  EXPECT_EQ(WaitKeyTimed(300), KEY_NOT_ACTIVE);
  EXPECT_EQ(GetKeyTimed(5), -1);
}

TEST(SessionClock, CallerBytesAreSevenBitAndTheLocalKeyboardComesFirst) {
  Fresh();
  auto* line = Remote(3600);
  line->Input(std::string("\0\xC1", 2), kSecond);
  EXPECT_EQ(WaitKey(), 'A') << "a NUL is ignored, the high bit cleared";
  line->Input("c", pc::Now() + kSecond);
  pc::test::QueueKey('k', pc::Now() + 2 * kSecond);
  pc::test::Advance(3 * kSecond);
  EXPECT_EQ(WaitKey(), 'k');
  EXPECT_EQ(WaitKey(), 'c');
}

// A key wait sleeps until a key comes or until the second at which one of
// its checks comes out otherwise, never once a second in between.
TEST(SessionClock, AWaitSleepsUntilAKeyOrItsNextCheck) {
  Fresh();
  pc::test::QueueKey('q', 2 * kSecond);
  uint64_t halts = pc::test::HaltCount();
  EXPECT_EQ(WaitKey(), 'q');
  EXPECT_EQ(pc::test::HaltCount() - halts, 1u);

  for (int32_t secondsLeft : {-100, 1000}) {  // local (not watched), and remote
    Fresh();
    if (secondsLeft > 0) Remote(secondsLeft);
    halts = pc::test::HaltCount();
    int64_t before = pc::Now();
    EXPECT_EQ(WaitKey(), KEY_NOT_ACTIVE);
    EXPECT_GT(pc::Now() - before, 180 * kSecond);
    EXPECT_LE(pc::Now() - before, 182 * kSecond);
    EXPECT_LE(pc::test::HaltCount() - halts, 2u) << "asleep until the inactivity limit";
  }
}

// A delay sleeps until the tick that ends it; the countdown gets every tick
// it slept through.
TEST(SessionClock, ADelaySleepsThroughItsTicks) {
  Fresh();
  uint64_t halts = pc::test::HaltCount();
  int64_t before = pc::Now();
  Delay(5);
  EXPECT_LE(pc::test::HaltCount() - halts, 2u);
  EXPECT_GE(pc::Now() - before, pc::TickNs(90));
  EXPECT_LE(pc::Now() - before, pc::TickNs(92));
}

// The timer's grid runs on past 2 hours 8 minutes of machine time, where
// 64 bits of tick times in nanoseconds would overflow.
TEST(SessionClock, TicksGoOnAfterTwoHours) {
  Fresh();
  pc::test::Advance(3 * 3600 * kSecond);
  uint32_t bios = pc::BiosTickCount();
  for (int i = 0; i < 3; ++i) pc::Halt();
  EXPECT_GE(pc::BiosTickCount() - bios, 2u);
  int64_t before = pc::Now();
  Delay(1);
  EXPECT_LE(pc::Now() - before, kSecond + pc::TickNs(2));
}

TEST(SessionClock, TimeWarningRingsThreeTimesAndGoesOn) {
  Fresh();
  auto* line = Remote(200);
  int64_t before = pc::Now();
  EXPECT_EQ(GetKey(), 0);
  EXPECT_GE(pc::Now() - before, 3 * kSecond - pc::TickNs(2));
  EXPECT_EQ(line->Output(), "\a\a\a");
  pc::test::QueueKey('z');
  EXPECT_EQ(GetKey(), 'z');
}

// The time of the end in tenths of a second, shown by an exit routine (the
// captured console follows it on standard error).
void ShowEndTime() {
  std::fprintf(stderr, "[end at %lld]", static_cast<long long>(pc::Now() / (kSecond / 10)));
}

TEST(SessionClockDeathTest, InactivityEndsTheSessionAfterFiveSeconds) {
  EXPECT_EXIT(
      {
        Fresh();
        pc::AtExit(ShowEndTime);
        GetKey();
      },
      testing::ExitedWithCode(255),
      testing::AllOf(testing::ContainsRegex("\\[end at 18(59|60|61)\\]"),
                     testing::EndsWith("\r\n\r\nError - No keyboard activity\a\r\n")));
}

TEST(SessionClockDeathTest, TimeLimitEndsTheSession) {
  EXPECT_EXIT(
      {
        Fresh();
        Remote(-10);
        CallerRecord.sysopSnoop = true;
        pc::AtExit(ShowEndTime);
        GetKeyTimed(60);
      },
      testing::ExitedWithCode(255),
      // The sysop's screen gets no bell in a remote session.
      testing::AllOf(testing::ContainsRegex("\\[end at (49|50|51)\\]"),
                     testing::EndsWith("\r\n\r\nError - Timelimit exceeded\r\n")));
}

pc::test::ScriptedLine* callerLine = nullptr;
void ShowCallerOutput() { std::fprintf(stderr, "[caller got %s]", callerLine->Output().c_str()); }

TEST(SessionClockDeathTest, LostCarrierEndsTheSession) {
  EXPECT_EXIT(
      {
        Fresh();
        callerLine = Remote(3600);
        callerLine->SetCarrier(false, 30 * kSecond);
        pc::AtExit(ShowCallerOutput);
        GetKey();
      },
      testing::ExitedWithCode(255),
      // What is sent after the carrier has gone reaches no one.
      testing::StartsWith("[caller got ]"));
  EXPECT_EXIT(
      {
        Fresh();
        callerLine = Remote(3600);
        CallerRecord.sysopSnoop = true;
        callerLine->SetCarrier(false, 30 * kSecond);
        GetKey();
      },
      testing::ExitedWithCode(255), testing::EndsWith("\r\n\r\nError - No carrier\r\n"));
}

TEST(SessionClockDeathTest, TheCallerReadsTheMessageWithItsBell) {
  EXPECT_EXIT(
      {
        Fresh();
        callerLine = Remote(-1);
        pc::AtExit(ShowCallerOutput);
        GetKey();
      },
      testing::ExitedWithCode(255),
      testing::HasSubstr("[caller got \r\n\r\nError - Timelimit exceeded\a\r\n]"));
}

}  // namespace
