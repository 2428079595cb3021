// Flow commands: jumps, loops, calls and returns, every $IF form, $EXIT and
// $DELAY.
#include <gtest/gtest.h>

#include <string>

#include "../support/run_program.h"
#include "interp_fixture.h"
#include "pc/machine/machine.h"

namespace {

using interptest::InterpTest;

// Check enters two labels, START at position 100 and L at 200. The position a line leaves behind
// then tells its outcome: 100 or 200 for a jump, 1000 for going on.
class FlowTest : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    ASSERT_EQ(Check("$:START", 100), 0);
    ASSERT_EQ(Check("$:L", 200), 0);
  }
  // Runs a line with the next position 1000; gives the position after it.
  int32_t After(const char* line, int expected = 0) {
    int32_t next = 1000;
    EXPECT_EQ(Run(line, &next), expected) << line;
    return next;
  }
};

TEST_F(FlowTest, GotoMatchesLabelsInAnyCaseAndNeverSubstitutes) {
  EXPECT_EQ(After("$GOTO start"), 100);
  StoreStr(1, "L");
  // %1 holds the name of an existing label, yet the lookup uses the literal text "%1" and fails
  // with 9.
  EXPECT_EQ(After("$GOTO %1", 9), 1000);
  EXPECT_EQ(After("$GOTO NOWHERE", 9), 1000);
}

TEST_F(FlowTest, LoopCountsDownAndJumpsWhilePositive) {
  NumVars[1] = 3;
  EXPECT_EQ(After("$LOOP #1 L"), 200);
  EXPECT_EQ(NumVars[1], 2);
  NumVars[1] = 1;
  EXPECT_EQ(After("$LOOP #1 L"), 1000);
  EXPECT_EQ(NumVars[1], 0);
  EXPECT_EQ(After("$LOOP #1 L"), 1000);
  EXPECT_EQ(NumVars[1], -1);
  NumVars[1] = 1;
  EXPECT_EQ(After("$LOOP #1 MISSING"), 1000);  // run out: no lookup
  NumVars[1] = 5;
  EXPECT_EQ(After("$LOOP #1 MISSING", 9), 1000);
  EXPECT_EQ(NumVars[1], 4);  // decreased before the lookup failed
  NumVars[1] = -32768;
  // -32768 - 1 in 16 bits is 32767, which is positive and so jumps.
  EXPECT_EQ(After("$LOOP #1 L"), 200);  // wraps to 32767
}

// $GOSUB saves the position it finds in next before replacing it with the label's, so passing i
// makes each return recognisable. The 33rd call fails with 17 and leaves both the position and the
// 32 saved entries alone.
TEST_F(FlowTest, GosubNestsThirtyTwoDeepAndReturnsInOrder) {
  int32_t next = 0;
  for (int i = 1; i <= 32; ++i) {
    next = i;
    ASSERT_EQ(Run("$GOSUB L", &next), 0) << i;
    EXPECT_EQ(next, 200);
  }
  next = 33;
  EXPECT_EQ(Run("$GOSUB L", &next), 17);
  EXPECT_EQ(next, 33);
  for (int i = 32; i >= 1; --i) {
    ASSERT_EQ(Run("$RETURN", &next), 0);
    EXPECT_EQ(next, i);
  }
  EXPECT_EQ(After("$RETURN", 18), 1000);
  EXPECT_EQ(After("$GOSUB NOWHERE", 9), 1000);
  // Neither the return on an empty stack nor the call to an unknown label may change the depth.
  EXPECT_EQ(ReturnStack.depth, 0);
}

// NULL needs every listed value to be null and !NULL needs none to be, so the two are not
// opposites: with one of each, neither jumps.
TEST_F(FlowTest, IfNullForms) {
  struct Case {
    int num;
    const char* str;
    int32_t null, notNull;
  };
  const Case cases[] = {
      {0, "", 200, 1000},
      {1, "text", 1000, 200},
      {0, "text", 1000, 1000},
      {1, "", 1000, 1000},
  };
  for (const Case& c : cases) {
    NumVars[1] = static_cast<int16_t>(c.num);
    StoreStr(2, c.str);
    EXPECT_EQ(After("$IF NULL #1 %2 L"), c.null) << c.num << c.str;
    EXPECT_EQ(After("$IF !null #1 %2 L"), c.notNull) << c.num << c.str;
  }
  // Every listed word is resolved, even once the outcome is known.
  NumVars[1] = 1;
  EXPECT_EQ(After("$IF NULL #1 #[40] L", 12), 1000);
}

// A directory counts as existing. As with NULL, a mixed pair satisfies neither form.
TEST_F(FlowTest, IfExistsForms) {
  testsupport::Scratch dir;
  dir.Write("A.TXT", "a");
  dir.MakeDir("SUB");
  std::string a = dir / "A.TXT", sub = dir / "SUB", none = dir / "NONE.TXT";
  auto line = [](const char* form, const std::string& x, const std::string& y) {
    return std::string("$IF ") + form + " " + x + " " + y + " L";
  };
  EXPECT_EQ(After(line("EXISTS", a, sub).c_str()), 200);
  EXPECT_EQ(After(line("EXISTS", a, none).c_str()), 1000);
  EXPECT_EQ(After(line("!EXISTS", none, none).c_str()), 200);
  EXPECT_EQ(After(line("!EXISTS", a, none).c_str()), 1000);
}

// "=" and "!" compare text, so case matters and 10 differs from 010. The order signs compare
// numbers: as text, 10 would come before 9. 32767 < -32768 would come out true if decided by a
// 16-bit difference, which wraps to -1.
TEST_F(FlowTest, IfComparisons) {
  NumVars[3] = 10;
  const std::pair<const char*, int32_t> cases[] = {
      {"$IF abc = ABC L", 1000}, {"$IF abc = abc L", 200}, {"$IF abc ! ABC L", 200},
      {"$IF 10 > 9 L", 200},     {"$IF -1 < 0 L", 200},    {"$IF #3 <= 10 L", 200},
      {"$IF #3 >= 11 L", 1000},  {"$IF 10 = 010 L", 1000}, {"$IF 32767 < -32768 L", 1000},
      {"$IF 1 = 2 MISSING", 1000},
  };
  for (auto [text, want] : cases) EXPECT_EQ(After(text), want);
  // The label is looked up only when the condition holds, so the same missing label passes
  // unnoticed in the false case above.
  EXPECT_EQ(After("$IF 1 = 1 MISSING", 9), 1000);
  EXPECT_EQ(After("$IF 1 <> 1 L", 16), 1000);
}

// $EXIT ends the process, so each line runs in a child. 300 is 256 + 44 and leaves 44; -1 has all
// low bits set and leaves 255.
TEST_F(FlowTest, ExitEndsWithTheLowEightBits) {
  const std::pair<const char*, int> cases[] = {
      {"$EXIT 3", 3}, {"$EXIT -1", 255}, {"$EXIT 256", 0}, {"$EXIT 300", 44}, {"$EXIT #5", 7},
  };
  NumVars[5] = 7;
  for (auto [line, status] : cases)
    EXPECT_EXIT(Run(line), testing::ExitedWithCode(status), "") << line;
}

// Nothing waits for no time or a negative time; a positive one waits it out
// on the machine clock.
TEST_F(FlowTest, DelayWaitsWholeSeconds) {
  int64_t start = pc::Now();
  EXPECT_EQ(After("$DELAY 0"), 1000);
  EXPECT_EQ(After("$DELAY -5"), 1000);
  EXPECT_EQ(pc::Now(), start);
  EXPECT_EQ(After("$DELAY 2"), 1000);
  EXPECT_GE(pc::Now() - start, 2'000'000'000LL);
  // The upper bound would catch a wait of one whole second too many.
  EXPECT_LT(pc::Now() - start, 3'000'000'000LL);
}

}  // namespace
