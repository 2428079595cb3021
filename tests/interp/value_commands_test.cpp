// Value commands: what each computes into the variables, and where an
// operand that does not resolve stops it.
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"

namespace {

using interptest::InterpTest;

// Each test passes whole script lines to Run, then reads the result back from NumVars or, through
// Str, from the text variables, so a command is judged both by its return code and by what it left
// in its target. The lines of a test build on one another: what one line stores is often the
// operand of the next. A return of 0 means that the operands resolved; 10 stands for a bad number
// variable, 11 for a bad text variable and 12 for a bad subscript.
TEST_F(InterpTest, EmptyAndLabelLinesDoNothing) {
  // 55 is only a marker: finding it unchanged shows that neither line wrote to the value handed
  // in.
  int32_t next = 55;
  EXPECT_EQ(Run("\r\n", &next), 0);
  EXPECT_EQ(Run("$:START\r\n", &next), 0);
  EXPECT_EQ(next, 55);
  EXPECT_EQ(Out(), "");
}

TEST_F(InterpTest, SetTakesNumbersAndTexts) {
  NumVars[2] = 42;
  EXPECT_EQ(Run("$set #1 5"), 0);
  EXPECT_EQ(NumVars[1], 5);
  EXPECT_EQ(Run("$SET %1 #2"), 0);
  EXPECT_EQ(Str(1), "42");
  // A text without leading digits is stored as 0 and is no error.
  EXPECT_EQ(Run("$SET #1 abc"), 0);
  EXPECT_EQ(NumVars[1], 0);
  // #2 holds 42 here, past the last slot 39, so the subscript is refused.
  EXPECT_EQ(Run("$SET #[#2] 9"), 12);
  EXPECT_EQ(Run("$SET %3 \"\""), 0);
  EXPECT_EQ(Str(3), "");
  EXPECT_EQ(Run("$SET %3 %QUOTE"), 0);
  EXPECT_EQ(Str(3), "\"");
}

TEST_F(InterpTest, EnvLenStrHex) {
  pc::dos::SetEnv("VYX_TEST_VAR", "some value");
  EXPECT_EQ(Run("$ENV %1 VYX_TEST_VAR"), 0);
  EXPECT_EQ(Str(1), "some value");
  EXPECT_EQ(Run("$ENV %1 VYX_NOT_SET_ANYWHERE"), 0);
  EXPECT_EQ(Str(1), "");
  // Operands are joined with one blank between them: "a bc" has 4 characters.
  EXPECT_EQ(Run("$LEN #1 a bc"), 0);
  EXPECT_EQ(NumVars[1], 4);

  // The numbers are a start and a length. A negative start still uses up length: -2 with 4 ends at
  // 2, which leaves "AB". 32767 twice must not wrap when added.
  const std::pair<const char*, const char*> strs[] = {
      {"$STR %1 2 3 ABCDEFG", "CDE"},
      {"$STR %1 5 10 ABC", ""},
      {"$STR %1 0 0 ABC", ""},
      {"$STR %1 1 -4 ABC", ""},
      {"$STR %1 2 100 AB CD", " CD"},
      {"$STR %1 -2 4 ABCDEF", "AB"},  // a negative start counts from 0
      {"$STR %1 32767 32767 ABC", ""},
  };
  for (auto [line, want] : strs) {
    EXPECT_EQ(Run(line), 0) << line;
    EXPECT_EQ(Str(1), want) << line;
  }
  // Source and target are the same variable, so the piece must be taken before the target is
  // overwritten.
  Run("$SET %1 ABCDEFGHIJ");
  Run("$STR %1 0 2 %1");

  EXPECT_EQ(Str(1), "AB");

  // Values from 0 to 255 give two digits, others four; -1 shows its 16-bit pattern FFFF.
  const std::pair<const char*, const char*> hexes[] = {
      {"$HEX %1 0", "00"}, {"$HEX %1 255", "FF"}, {"$HEX %1 171", "AB"},
      {"$HEX %1 256", "0100"}, {"$HEX %1 -1", "FFFF"},
  };
  for (auto [line, want] : hexes) {
    EXPECT_EQ(Run(line), 0) << line;
    EXPECT_EQ(Str(1), want) << line;
  }
}

TEST_F(InterpTest, ArithmeticWrapsAndSeesItsOwnChanges) {
  NumVars[1] = 5;
  // Each operand is read when its turn comes: 5 + 5 = 10, then 10 + 10 = 20.
  EXPECT_EQ(Run("$ADD #1 #1 #1"), 0);
  EXPECT_EQ(NumVars[1], 20);
  EXPECT_EQ(Run("$INC #1 #1"), 0);
  EXPECT_EQ(NumVars[1], 22);
  NumVars[1] = 1;
  EXPECT_EQ(Run("$ADD #1 32767"), 0);
  EXPECT_EQ(NumVars[1], -32768);
  EXPECT_EQ(Run("$DEC #1"), 0);
  EXPECT_EQ(NumVars[1], 32767);
  EXPECT_EQ(Run("$SUB #1 10 %2 7"), 0);  // empty %2 reads as 0
  EXPECT_EQ(NumVars[1], 32750);
  NumVars[2] = 0x0F0F;
  EXPECT_EQ(Run("$AND #2 255"), 0);
  EXPECT_EQ(NumVars[2], 0x0F);
  // -256 is 0xFF00, which joined with 0x000F gives 0xFF0F.
  EXPECT_EQ(Run("$OR #2 -256"), 0);
  EXPECT_EQ(NumVars[2], static_cast<int16_t>(0xFF0F));
  EXPECT_EQ(Run("$XOR #2 #2"), 0);
  EXPECT_EQ(NumVars[2], 0);
}

// Changes made before the failing operand stay.
TEST_F(InterpTest, FailingOperandKeepsEarlierChanges) {
  EXPECT_EQ(Run("$INC #1 #99"), 10);
  EXPECT_EQ(NumVars[1], 1);
  // The 4 is added to the 1 left by $INC; %[50] then stops the line before the last 1 is reached.
  EXPECT_EQ(Run("$ADD #1 4 %[50] 1"), 12);
  EXPECT_EQ(NumVars[1], 5);
  EXPECT_EQ(Run("$CAT %1 a %ABC b"), 11);
  EXPECT_EQ(Str(1), "a");
  EXPECT_EQ(Run("$SET #ERROR 5"), 10);
}

TEST_F(InterpTest, CatAppendsAndStopsAtTheVariable) {
  Run("$SET %1 ab");
  EXPECT_EQ(Run("$CAT %1 %1"), 0);
  EXPECT_EQ(Str(1), "abab");
  EXPECT_EQ(Run("$CAT %1 x y"), 0);
  EXPECT_EQ(Str(1), "ababxy");
  StoreStr(2, std::string(200, 'z').c_str());
  EXPECT_EQ(Run("$CAT %2 %2"), 0);
  EXPECT_EQ(Str(2), std::string(256, 'z'));
}

// Joined texts are not bounded by a variable: $LEN measures them whole.
TEST_F(InterpTest, JoinedTextsHoldEveryOperand) {
  for (int k = 1; k <= 5; ++k) StoreStr(k, std::string(256, 'a' + k).c_str());
  EXPECT_EQ(Run("$LEN #1 %1 %2 %3 %4 %5"), 0);
  EXPECT_EQ(NumVars[1], 5 * 256 + 4);
  // Each text takes 257 places with its blank, so %4 covers 771 to 1026. From 1000 that leaves 27
  // of 'e', one blank and 228 of 'f', 256 in all.
  EXPECT_EQ(Run("$STR %6 1000 300 %1 %2 %3 %4 %5"), 0);
  // Positions 1000 on: the end of %4, a blank, then %5; cut at 256.
  EXPECT_EQ(Str(6), std::string(27, 'e') + " " + std::string(228, 'f'));
}

}  // namespace
