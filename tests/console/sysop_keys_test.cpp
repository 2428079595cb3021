// Sysop keys and chat: local keys are plain input, remote ones act on the
// caller's toggles and time; chat wraps, colours and gives its time back.
#include "console/sysop_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "caller/caller_record.h"
#include "console/node_config.h"
#include "console/output.h"
#include "console/session_clock.h"
#include "pc/bios/bios.h"
#include "pc/door/test_machine.h"
#include "pc/dos/time_of_day.h"
#include "pc/local/local_console.h"
#include "pc/machine/machine.h"
#include "tests/console/caller_line.h"
#include "tests/support/fresh_session.h"

namespace {

using namespace pc::bios;
constexpr int64_t kSecond = 1000000000LL;

// The buffer comes back by reference, so a test can clear it between steps and compare only what
// later keys print.
std::string& Shown() { return pc::console::Captured(); }

// Colours 15 on 2 make the attribute byte 2 * 16 + 15 = 0x2F, and the text starts with 'V'. The
// snoop test looks for both at row 24, column 0, so changing this call breaks it.
void Fresh(pc::test::StartTime start = {}) {
  testsupport::ResetSession(start);
  HookTimer();
  SetStatusLine("VYX USER", 15, 2);
}

// Gives the caller 30 minutes from the current machine time. Set the clock with Fresh first, since
// start and end are taken from it here.
pc::test::ScriptedLine* Remote(bool snoop) {
  auto* line = ConnectCaller();
  CallerRecord.sysopSnoop = snoop;
  CallerRecord.importTime = CallerRecord.sessionStart = pc::SecondsOfDay();
  CallerRecord.sessionEnd = CallerRecord.sessionStart + 1800;
  return line;
}

// The key is queued before the call, so SysopKey finds it waiting. F10 in a remote session opens
// chat, which reads on until Esc, so the chat tests queue their whole script themselves.
int Press(uint16_t key) {
  pc::test::QueueKey(key);
  return SysopKey();
}

const Cell& CellAt(int row, int column) { return VideoBuffer()[row * kColumns + column]; }

TEST(SysopKeys, LocalSessionKeysAreOnlyInput) {
  Fresh();
  // An arbitrary mark: Left, Right or Alt-F1 would move it if they acted in a local session.
  CallerRecord.sessionEnd = 5000;
  for (uint16_t key : {kKeyF4, kKeyF6, kKeyF9, kKeyF10, kKeyAltF1, kKeyLeft, kKeyRight}) {
    EXPECT_EQ(Press(key), 0) << std::hex << key;
  }
  EXPECT_FALSE(CallerRecord.sysopAnnoy || CallerRecord.sysopAvail || CallerRecord.sysopSnoop);
  EXPECT_EQ(CallerRecord.sessionEnd, 5000);
  EXPECT_EQ(Shown(), "") << "no chat greeting, no messages";
  // The low byte of a key word is its character: 0x1E61 carries 0x61, 'a'.
  EXPECT_EQ(Press(0x1E61), 'a');
  EXPECT_EQ(Press(kKeyEsc), 27);
  // 0xE9 with the high bit cleared is 0x69, the letter 'i'.
  EXPECT_EQ(Press(0x00E9), 0x69) << "a key is masked to 7 bits";
}

TEST(SysopKeys, RemoteTogglesShowTheirStateWhileSnoopIsOn) {
  Fresh();
  Remote(true);
  EXPECT_EQ(Press(kKeyF4), 0);
  EXPECT_EQ(Press(kKeyF4), 0);
  EXPECT_EQ(Press(kKeyF6), 0);
  EXPECT_EQ(Shown(),
            "\r\nSysOp annoy enabled...\r\n\r\nSysOp annoy disabled...\r\n"
            "\r\nSysOp avail enabled...\r\n");
  EXPECT_FALSE(CallerRecord.sysopAnnoy);
  EXPECT_TRUE(CallerRecord.sysopAvail);
  EXPECT_EQ(Press(kKeyUp), 0) << "other function and cursor keys give no character";
  EXPECT_EQ(Press('x'), 'x');
}

TEST(SysopKeys, SnoopOffHidesEverythingAndSnoopOnRedrawsTheStatusLine) {
  Fresh();
  Remote(true);
  DrawStatusLine();
  EXPECT_EQ(Press(kKeyF9), 0);
  EXPECT_EQ(Shown(), "\r\nSysOp snoop disabled...\r\n");
  EXPECT_FALSE(CallerRecord.sysopSnoop);
  EXPECT_EQ(CellAt(24, 0).ch, ' ') << "the screen is blanked";
  EXPECT_EQ(CellAt(24, 0).attr, 0x07);
  EXPECT_FALSE(CursorVisible());

  // Dropping the "disabled" message leaves the capture empty, so anything the next two keys print
  // would show.
  Shown().clear();
  Press(kKeyF4);
  Press(kKeyRight);
  EXPECT_EQ(Shown(), "") << "the sysop's messages are hidden with snoop off";
  EXPECT_TRUE(CallerRecord.sysopAnnoy) << "but the keys still act";
  // Right adds one minute: 1800 + 60 seconds.
  EXPECT_EQ(CallerRecord.sessionEnd, CallerRecord.sessionStart + 1860);

  Press(kKeyF9);
  EXPECT_TRUE(CallerRecord.sysopSnoop);
  EXPECT_EQ(Shown(), "\r\nSysOp snoop enabled...\r\n");
  EXPECT_EQ(CellAt(24, 0).ch, 'V');
  EXPECT_EQ(CellAt(24, 0).attr, 0x2F);
  EXPECT_TRUE(CursorVisible());
}

// The caller has 12:00 to 12:30, and at 12:10 has 20 minutes left. Right makes that 21 and shows
// the whole allowance, 31, in brackets. Left shows only the allowance, so two presses give 30 and
// then 29.
TEST(SysopKeys, TimeKeys) {
  Fresh({2026, 12, 22, 12, 0, 0});
  Remote(true);
  pc::test::SetTimeOfDay(12, 10, 0);
  Press(kKeyRight);
  Press(kKeyLeft);
  Press(kKeyLeft);
  EXPECT_EQ(Shown(), "\rUser time = 21 [31].\r\n\rUser time = 30...\r\n\rUser time = 29...\r\n");
  Shown().clear();
  Press(kKeyAltF1);
  EXPECT_EQ(Shown(), "\rUser aborted...\r\n");
  // Alt-F1 moves the end to the present second, 12:10:00, instead of ending the session itself.
  EXPECT_EQ(CallerRecord.sessionEnd, 12 * 3600 + 600);
  // The limit counts as passed only after the end second, so the clock must move on before WaitKey
  // reports a timeout and not the warning.
  pc::test::Advance(2 * kSecond);
  EXPECT_EQ(WaitKey(), KEY_TIMEOUT) << "the wait ends the caller's time";
}

TEST(SysopKeys, MinutesLeftCountAcrossMidnight) {
  Fresh({2026, 12, 22, 23, 50, 0});
  Remote(true);
  // The start is 85800 and the end 89400, past 86400 on purpose. At 00:05 the clock reads 300,
  // counted as 86700. With the added minute 89460 - 86700 = 2760 seconds remain, which is 46
  // minutes of 61.
  CallerRecord.sessionEnd = CallerRecord.sessionStart + 3600;
  pc::test::SetTimeOfDay(0, 5, 0);
  Press(kKeyRight);
  EXPECT_EQ(Shown(), "\rUser time = 46 [61].\r\n");
}

const char kGreeting[] = "\r\nHi this is your SysOp. Sorry to break in and chat...\r\n";
const char kReturning[] = "\r\nReturning to program...\r\n\r\n";

// One SysopKey call runs the whole script, because chat takes the queued keys itself until Esc.
// The bold sequence appears once, before "hi", and is not repeated for '!' as the typing side has
// not changed.
TEST(Chat, SysopTypingWithColourOnceAndKeysThatStillWork) {
  Fresh();
  Remote(true);
  CallerRecord.graphicsMode = 2;
  pc::test::QueueKey(kKeyF10);
  pc::test::QueueText("hi");
  pc::test::QueueKey(kKeyF10);  // no second chat inside the first
  pc::test::QueueKey(kKeyF4);   // the toggles go on working
  pc::test::QueueText("\r!\x1b");
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_FALSE(InChat);
  EXPECT_TRUE(CallerRecord.sysopAnnoy);
  EXPECT_EQ(Shown(), std::string(kGreeting) + "\033[1mhi\r\nSysOp annoy enabled...\r\n\r\n!" +
                         kReturning);
}

TEST(Chat, ColoursChangeWithTheTypingSideAndBothScreensShowTheText) {
  Fresh();
  auto* line = Remote(true);
  CallerRecord.graphicsMode = 2;
  // Keys and line input carry absolute machine times, which fixes the order in which the two sides
  // type.
  int64_t t = pc::Now();
  pc::test::QueueKey(kKeyF10);
  pc::test::QueueKey('a', t + 1 * kSecond);
  line->Input("bc", t + 2 * kSecond);
  pc::test::QueueKey('d', t + 3 * kSecond);
  line->Input("\r", t + 4 * kSecond);
  line->SetCarrier(false, t + 5 * kSecond);  // the sysop chats on until Esc
  pc::test::QueueKey('e', t + 6 * kSecond);
  pc::test::QueueKey(kKeyEsc, t + 7 * kSecond);
  SysopKey();
  std::string chat = "\033[1ma\033[0mbc\033[1md\033[0m\r\n";
  EXPECT_EQ(Shown(), kGreeting + chat + "\033[1me" + kReturning);
  // The carrier drops at second 5, so the 'e' of second 6 and the returning message appear only on
  // the sysop's screen.
  EXPECT_EQ(line->Output(), kGreeting + chat) << "nothing reaches a caller who has gone";
}

TEST(Chat, PlainCallerGetsNoColourAndLocalChatReturnsAtOnce) {
  Fresh();
  // The capture is not cleared after this call, so a greeting from the local chat would spoil the
  // comparison at the end.
  EXPECT_EQ(Chat(), 0);
  Remote(true);
  pc::test::QueueKey(kKeyF10);
  pc::test::QueueText("ok\x1b");
  SysopKey();
  EXPECT_EQ(Shown(), std::string(kGreeting) + "ok" + kReturning);
}

// Backspaces typed first take back what they erase, and never more than
// the line holds, so the line still wraps at its 79th character.
TEST(Chat, WrapsTheLastWordOntoANewLine) {
  // A backspace on an empty line still echoes its erase sequence, but the column stays at 0. After
  // "zz" the third backspace is such a one; if it counted below 0, the wrap would come late.
  struct Case {
    const char* typedFirst;
    const char* shownFirst;
  } const cases[] = {{"", ""}, {"\b", "\b \b"}, {"zz\b\b\b", "zz\b \b\b \b\b \b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownFirst);
    Fresh();
    Remote(true);
    // 40 letters, a blank and 38 letters make 79 characters, so the last 'b' triggers the wrap and
    // 'c' already lands on the new line.
    std::string first(40, 'a'), word(38, 'b');
    pc::test::QueueKey(kKeyF10);
    pc::test::QueueText((c.typedFirst + first + " " + word + "c\x1b").c_str());
    SysopKey();
    std::string erase;
    // 39 erasures remove the 38 letters of the word and the blank before it.
    for (int i = 0; i < 39; ++i) erase += "\b \b";
    EXPECT_EQ(Shown(), kGreeting + std::string(c.shownFirst) + first + " " + word + erase + "\r\n" +
                           word + "c" + kReturning);
  }
}

TEST(Chat, ALineWithoutABlankIsNotWrappedAndGoesOnOnANewLineWhenFull) {
  Fresh();
  Remote(true);
  // These are 85 characters. The blank at position 0 is no place to break, so 80 go out, then a
  // new line and the remaining 5.
  std::string line = " " + std::string(84, 'x');  // a blank only at position 0
  pc::test::QueueKey(kKeyF10);
  pc::test::QueueText((line + "\x1b").c_str());
  SysopKey();
  EXPECT_EQ(Shown(), std::string(kGreeting) + line.substr(0, 80) + "\r\n" + line.substr(80) +
                         kReturning);
}

TEST(Chat, ChatTimeAcrossMidnightIsGivenBack) {
  Fresh({2026, 12, 22, 23, 59, 0});
  Remote(true);
  int32_t start = CallerRecord.sessionStart, end = CallerRecord.sessionEnd;
  pc::test::QueueKey(kKeyF10);
  pc::test::QueueKey(kKeyEsc, pc::Now() + 120 * kSecond);
  uint64_t halts = pc::test::HaltCount();
  SysopKey();
  EXPECT_EQ(pc::SecondsOfDay(), 60);
  // Start and end move by the same 120 seconds, so the caller keeps the full 1800. The start
  // becomes 86340 + 120 = 86460 and is not wrapped at midnight.
  EXPECT_EQ(CallerRecord.sessionStart, start + 120);
  EXPECT_EQ(CallerRecord.sessionEnd, end + 120);
  // 120 seconds hold about 2185 timer ticks at 18.2 a second, so the bound leaves room for one
  // halt per tick and little more.
  EXPECT_LT(pc::test::HaltCount() - halts, 2300u) << "chat waits a tick at a time";
}

}  // namespace
