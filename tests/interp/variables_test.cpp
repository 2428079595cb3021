// Variables and substitution: names, subscripts, values and the number rule.
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"
#include "pc/dos/dos.h"

namespace {

using interptest::InterpTest;

// These tests follow a word on its way to a value. TextToNumber turns digits into a 16-bit number,
// the Check functions judge a word by its form alone, NumVarIndex and StrVarIndex resolve it to a
// slot using the current variables, and NumValue and StrValue deliver what it stands for. A word
// can therefore pass a check and still fail later, when its subscript is worked out.
TEST(TextToNumber, SignsBlanksDigitsAndWrap) {
  // Leading blanks and one sign are taken, then digits up to the first other character, so " 7 8"
  // gives 7. The result keeps 16 bits: 65535 becomes -1 and 65536 becomes 0.
  const std::pair<const char*, int> cases[] = {
      {"42", 42},      {" \t-17x", -17}, {"+3", 3},        {"12abc", 12}, {"abc", 0},
      {"", 0},         {"-", 0},         {"-32768", -32768}, {"65535", -1}, {"65536", 0},
      {"32768", -32768}, {" 7 8", 7},
  };
  for (auto [text, value] : cases) EXPECT_EQ(TextToNumber(text), value) << text;
}

TEST(NameChecks, CodesOfEveryForm) {
  struct Case {
    const char* word;
    int num, str, param;
  };
  // The three codes answer separate questions about the same word. "#error" and "%dt" pass as
  // names though they have no slot, and "0" is a number parameter while "00" and "+0" are not.
  const Case cases[] = {
      {"#0", 0, 11, 0},       {"#39", 0, 11, 0},     {"#40", 10, 11, 10},    {"#00", 10, 11, 10},
      {"#+1", 10, 11, 10},    {"#error", 0, 11, 0},  {"#[5]", 0, 11, 0},     {"#[#[1]]", 0, 11, 0},
      {"#[x", 12, 11, 12},    {"#[]", 12, 11, 12},   {"#[abc]", 12, 11, 12}, {"%1", 10, 0, 13},
      {"%39", 10, 0, 13},     {"%40", 10, 11, 13},   {"%ABC", 10, 11, 13},   {"%dt", 10, 0, 13},
      {"%Quote", 10, 0, 13},  {"%DIR", 10, 11, 13},  {"%USER", 10, 11, 13},  {"%[#2]", 10, 0, 13},
      {"7", 10, 11, 0},       {"-5", 10, 11, 0},     {"12abc", 10, 11, 0},   {"0", 10, 11, 0},
      {"00", 10, 11, 13},     {"+0", 10, 11, 13},    {"abc", 10, 11, 13},    {"", 10, 11, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(CheckNumVarName(c.word), c.num);
    EXPECT_EQ(CheckStrVarName(c.word), c.str);
    EXPECT_EQ(CheckNumParam(c.word), c.param);
  }
}

TEST_F(InterpTest, SlotsAndSubscriptsResolveWhenUsed) {
  int slot = -1;
  EXPECT_EQ(NumVarIndex("#[5]", &slot), 0);
  EXPECT_EQ(slot, 5);
  // 39 is the last slot; the same word "#[#1]" fails below once #1 holds 40.
  NumVars[1] = 39;
  EXPECT_EQ(NumVarIndex("#[#1]", &slot), 0);
  EXPECT_EQ(slot, 39);
  NumVars[1] = 40;
  EXPECT_EQ(NumVarIndex("#[#1]", &slot), 12);
  NumVars[1] = -1;
  EXPECT_EQ(StrVarIndex("%[#1]", &slot), 12);
  EXPECT_EQ(NumVarIndex("#[%5]", &slot), 0);  // empty text reads as 0
  EXPECT_EQ(slot, 0);
  // Names without a slot are refused here even though the name checks accept them, which keeps
  // them from being assigned.
  EXPECT_EQ(NumVarIndex("#ERROR", &slot), 10);
  EXPECT_EQ(StrVarIndex("%DT", &slot), 11);
  EXPECT_EQ(StrVarIndex("%QUOTE", &slot), 11);
  EXPECT_EQ(NumVarIndex("%1", &slot), 10);
}

TEST_F(InterpTest, ValuesOfEveryKindOfWord) {
  ErrorValue = -3;
  NumVars[4] = 17;
  StoreStr(2, "42");
  char text[kStrVarSize];
  int16_t n = 0;
  EXPECT_EQ(NumValue("#error", &n), 0);
  EXPECT_EQ(n, -3);
  EXPECT_EQ(NumValue("%2", &n), 0);
  EXPECT_EQ(n, 42);
  // The date text starts with the name of a day, so it has no leading digits and reads as 0.
  EXPECT_EQ(NumValue("%dt", &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(NumValue("15", &n), 0);
  EXPECT_EQ(n, 15);
  EXPECT_EQ(NumValue("#40", &n), 10);
  EXPECT_EQ(StrValue("#4", text), 0);
  EXPECT_STREQ(text, "17");
  EXPECT_EQ(StrValue("#error", text), 0);
  EXPECT_STREQ(text, "-3");
  EXPECT_EQ(StrValue("%QUOTE", text), 0);
  EXPECT_STREQ(text, "\"");
  EXPECT_EQ(StrValue("%user", text), 0);
  EXPECT_STREQ(text, "VYX USER");
  EXPECT_EQ(StrValue("%Dir", text), 0);
  // The expected text is asked for at run time because it depends on where the test is started.
  EXPECT_EQ(std::string(text), pc::dos::CurrentDir());
  EXPECT_EQ(StrValue("plain", text), 0);
  EXPECT_STREQ(text, "plain");
  // An unknown name behind a percent sign is an error, while a word without a sign, such as
  // "plain" above, is its own text.
  EXPECT_EQ(StrValue("%ABC", text), 11);
  // The manual clock starts at 2026-12-22 12:00:00, a Tuesday.
  EXPECT_EQ(StrValue("%DT", text), 0);
  EXPECT_STREQ(text, "Tue Dec 22 12:00:00 2026");
}

TEST(HexDigit, DigitsLettersAndOutOfRange) {
  // 9 and 10 are the two sides of the step from digits to letters; 16 and -1 lie just outside the
  // range and give a question mark.
  EXPECT_EQ(HexDigit(0), '0');
  EXPECT_EQ(HexDigit(9), '9');
  EXPECT_EQ(HexDigit(10), 'A');
  EXPECT_EQ(HexDigit(15), 'F');
  EXPECT_EQ(HexDigit(16), '?');
  EXPECT_EQ(HexDigit(-1), '?');
}

// A stored text never runs past its variable.
TEST_F(InterpTest, StoredTextIsCutAtTheVariable) {
  StoreStr(3, std::string(400, 'q').c_str());
  EXPECT_EQ(Str(3), std::string(256, 'q'));
}

}  // namespace
