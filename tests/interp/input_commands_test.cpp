// Caller input: the line editor's echo, backspace and bells, numeric
// targets, $KEY, and $TINP's deadline over the whole line.
#include <gtest/gtest.h>

#include <string>

#include "console/session_clock.h"
#include "interp_fixture.h"
#include "pc/machine/machine.h"

namespace {

using interptest::InterpTest;

// Queues keystrokes, runs one input command, then compares the variable it filled and the text
// sent to the caller. The key queue and the captured output both outlast a command: unread keys
// reach the next one, and a test that checks output twice clears the capture in between. SetUp
// hooks the timer on top of the fresh session.
class InputTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    HookTimer();
  }
};

TEST_F(InputTest, InpEditsEchoesAndStoresWithoutALineEnd) {
  // The backspace removes b from the text and wipes it on screen with "\b \b". The carriage return
  // ends the line and is neither stored nor echoed.
  pc::test::QueueText("ab\bd\r");
  EXPECT_EQ(Run("$INP %1 Name:"), 0);
  EXPECT_EQ(Str(1), "ad");
  EXPECT_EQ(Out(), "Name:ab\b \bd");
}

TEST_F(InputTest, BackspaceOnAnEmptyLineAndControlKeysAreIgnored) {
  pc::test::QueueText("\b\x01x\x1b\r");
  EXPECT_EQ(Run("$INP %1 \"\""), 0);
  EXPECT_EQ(Str(1), "x");
  EXPECT_EQ(Out(), "x");
}

TEST_F(InputTest, BellsAtTheColumnAndBeyondTheEnd) {
  // With length 3, d gets a bell and is neither stored nor echoed. With length 10 and column 5,
  // the bell follows the fifth character and typing goes on.
  pc::test::QueueText("abcd\r");
  EXPECT_EQ(Run("$INP %1 X 3"), 0);
  EXPECT_EQ(Str(1), "abc");
  EXPECT_EQ(Out(), "Xabc\a\a");
  pc::console::Captured().clear();
  pc::test::QueueText("123456\r");
  EXPECT_EQ(Run("$INP %1 X 10 5"), 0);
  EXPECT_EQ(Str(1), "123456");
  EXPECT_EQ(Out(), "X12345\a6");
}

TEST_F(InputTest, DefaultLengthIsEightyAndLongerLinesStopAtTheVariable) {
  pc::test::QueueText((std::string(85, 'k') + "\r").c_str());
  EXPECT_EQ(Run("$INP %1 X"), 0);
  EXPECT_EQ(Str(1), std::string(80, 'k'));
  // The length asked for, 1000, exceeds what a variable holds, so 256 characters are kept.
  pc::test::QueueText((std::string(300, 'm') + "\r").c_str());
  EXPECT_EQ(Run("$INP %2 X 1000"), 0);
  EXPECT_EQ(Str(2), std::string(256, 'm'));
}

TEST_F(InputTest, NumericTargetsReadTheTypedNumber) {
  // Each $INP reads up to its own carriage return. Text without leading digits gives 0, replacing
  // the old 9.
  pc::test::QueueText("12abc\rabc\r");
  EXPECT_EQ(Run("$INP #1 X"), 0);
  EXPECT_EQ(NumVars[1], 12);
  NumVars[1] = 9;
  EXPECT_EQ(Run("$INP #1 X"), 0);
  EXPECT_EQ(NumVars[1], 0);
}

// A bad operand ends the command before any key is read. Operands resolve in
// the order the command uses them: $TINP's time-out only after its prompt
// has gone out.
TEST_F(InputTest, BadOperandStopsBeforeTheKeys) {
  pc::test::QueueText("z\r");
  const std::pair<const char*, const char*> cases[] = {
      {"$INP %1 X %[99]", "X"},
      {"$INP %[99] X", ""},
      {"$TINP %1 #[99] X", "X"},
      {"$TINP %1 5 X %[99]", "X"},
      {"$TINP %1 5 %[99]", ""},
  };
  for (auto [line, prompt] : cases) {
    pc::console::Captured().clear();
    EXPECT_EQ(Run(line), 12) << line;
    EXPECT_EQ(Out(), prompt) << line;
  }
  // The z queued at the start is still there, so none of the failed commands took a key.
  EXPECT_EQ(Run("$INP %1 Y"), 0);
  EXPECT_EQ(Str(1), "z");
}

TEST_F(InputTest, KeyTakesOneCharacterCode) {
  pc::test::QueueText("A");
  EXPECT_EQ(Run("$KEY #[2]"), 0);
  EXPECT_EQ(NumVars[2], 'A');
}

TEST_F(InputTest, TimedInputGivesTimerAndDropsWhatWasTyped) {
  // No carriage return follows, so the deadline ends the line and "ab" is lost.
  pc::test::QueueText("ab");
  int64_t start = pc::Now();
  EXPECT_EQ(Run("$TINP %1 10 X"), 0);
  EXPECT_EQ(Str(1), "~TIMER");
  EXPECT_GE(pc::Now() - start, 9'000'000'000LL);
  EXPECT_EQ(Run("$TINP #1 3 X"), 0);
  EXPECT_EQ(NumVars[1], 0);
  pc::test::QueueText("ok\r");
  EXPECT_EQ(Run("$TINP %2 10 Prompt: 5"), 0);
  EXPECT_EQ(Str(2), "ok");
}

}  // namespace
