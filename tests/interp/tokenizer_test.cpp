// The line tokenizer: word splitting, quoting and the too-many-words rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/tokenizer.h"

namespace {

struct Case {
  std::string line;
  int result;
  std::vector<std::string> words;
};

std::vector<std::string> Words() {
  std::vector<std::string> w;
  for (int k = 0; k < WordTable.count; ++k) w.push_back(WordTable.text[k]);
  return w;
}

TEST(TokenizeLine, SplitsWordsAndQuotes) {
  const Case cases[] = {
      {"\r\n", 0, {}},
      {" \t  \r\n", 0, {}},
      {"  $MSG  hello\tworld  \r\n", 0, {"$MSG", "hello", "world"}},
      {"$MSG \"two words\"\r\n", 0, {"$MSG", "two words"}},
      {"$SET %1 \"\"\r\n", 0, {"$SET", "%1", ""}},
      {"ab\"c d\"e\r\n", 0, {"abc de"}},
      {"$MSG \"never closed  \r\n", 0, {"$MSG", "never closed  "}},
      {"a\x7f" "b c", 0, {"a\x7f" "b", "c"}},
      {"x \"in \x1b quotes \xe9\"", 0, {"x", "in \x1b quotes \xe9"}},
      {"a b\rignored words", 0, {"a", "b"}},
      {"a b\nignored", 0, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TokenizeLine(c.line.c_str()), c.result);
    EXPECT_EQ(Words(), c.words);
    EXPECT_EQ(WordTable.refs[WordTable.count], nullptr);
  }
}

// A control character or a high byte outside quotes can never be part of a
// word, so the line is refused as having too many words.
TEST(TokenizeLine, BadCharacterOutsideQuotesOverflows) {
  for (const char* line : {"$MSG a\x1b" "b\r\n", "$MSG \xe9t\xe9\r\n", "\x01"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(TokenizeLine(line), 1);
    EXPECT_EQ(WordTable.count, 33);
  }
}

TEST(TokenizeLine, ThirtyTwoWordsFitAndThirtyThreeDoNot) {
  std::string line = "w";
  for (int i = 1; i < 32; ++i) line += " w";
  EXPECT_EQ(TokenizeLine((line + "\r\n").c_str()), 0);
  EXPECT_EQ(WordTable.count, 32);
  EXPECT_EQ(WordTable.refs[32], nullptr);
  EXPECT_EQ(TokenizeLine((line + " last\r\n").c_str()), 1);
  EXPECT_EQ(WordTable.count, 33);
  EXPECT_STREQ(WordTable.text[32], "last");
  EXPECT_EQ(WordTable.refs[33], nullptr);  // never a dangling reference behind
}

// A rebuilt command line can hold a word longer than a slot: it keeps its
// first 256 characters and the next word is still found.
TEST(TokenizeLine, OverlongWordIsCutAtTheSlot) {
  std::string line = std::string(300, 'x') + " next";
  EXPECT_EQ(TokenizeLine(line.c_str()), 0);
  ASSERT_EQ(WordTable.count, 2);
  EXPECT_EQ(std::string(WordTable.text[0]), std::string(256, 'x'));
  EXPECT_STREQ(WordTable.text[1], "next");
}

TEST(TokenizeLine, WordBeyondTheCountIsEmpty) {
  TokenizeLine("a b c d e");
  TokenizeLine("z");
  EXPECT_STREQ(Word(0), "z");
  EXPECT_STREQ(Word(1), "");
  EXPECT_STREQ(Word(-1), "");
}

}  // namespace
