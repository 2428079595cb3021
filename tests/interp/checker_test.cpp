// The syntax check: command forms, labels, and PrintError's output.
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"

namespace {

using interptest::InterpTest;

TEST_F(InterpTest, CommandFormsGiveTheirCodes) {
  // Only the form is checked; nothing runs. A line without a leading $ passes as it is. Too few
  // words give 3 and too many give 4, as with $GOTO alone and $GOTO A B. In $IF, = and ! accept
  // plain text, while < and >= want numbers, so A < 5 gives 13.
  const std::pair<const char*, int> cases[] = {
      {"", 0},
      {"DIR *.TXT /W\r\n", 0},
      {"$MSG a b c d e f g h", 0},
      {"$MSG", 0},
      {"$set #1 5", 0},
      {"$SETX #1 5", 2},
      {"$SET %1 #5", 0},
      {"$SET %1 #50", 10},
      {"$SET #1 anything", 0},
      {"$SET X 5", 5},
      {"$SET %1", 3},
      {"$SET %1 a b", 4},
      {"$ENV %40 PATH", 11},
      {"$LEN %1 x", 10},
      {"$STR %1 a 2 text", 13},
      {"$STR %1 0 2 text", 0},
      {"$STR %1 0 2", 3},
      {"$HEX %1 #[x", 12},
      {"$KEY %1", 10},
      {"$INP X prompt", 5},
      {"$INP #1 prompt 10 5", 0},
      {"$INP %1 prompt 10 5 6", 4},
      {"$TINP %1 10 prompt", 0},
      {"$TINP %1 10", 3},
      {"$INC #1 #99", 0},
      {"$DEC %1", 10},
      {"$ADD #1 2 3 4", 0},
      {"$ADD #1 2 X", 13},
      {"$ADD %1 2", 10},
      {"$SUB #1 #[1]", 0},
      {"$AND #1 %1", 13},
      {"$XOR #1 #1", 0},
      {"$OR #1 2 3", 4},
      {"$CAT #1 x", 11},
      {"$READ F.TXT 0", 3},
      {"$READ F.TXT 0 %1", 0},
      {"$WRITE", 3},
      {"$POST LOG.TXT", 0},
      {"$GOTO", 3},
      {"$GOTO A B", 4},
      {"$GOSUB A", 0},
      {"$LOOP %1 A", 10},
      {"$RETURN X", 4},
      {"$EXIT abc", 13},
      {"$DELAY 5", 0},
      {"$EXIT", 3},
      {"$IF NULL %1 %2 LABEL", 0},
      {"$IF null %1 X LABEL", 5},
      {"$IF !NULL #1 L", 0},
      {"$IF NULL L", 3},
      {"$IF EXISTS A.TXT B.TXT L", 0},
      {"$IF !exists L", 3},
      {"$IF 1 = 2", 3},
      {"$IF abc = ABC L", 0},
      {"$IF a ! b L x", 4},
      {"$IF A < 5 LABEL", 13},
      {"$IF 5 >= #1 LABEL", 0},
      {"$IF 1 <> 2 LABEL", 16},
      {"$IF", 16},
  };
  for (auto [line, code] : cases) EXPECT_EQ(Check(line), code) << line;
}

TEST_F(InterpTest, LabelsAreCheckedAndRecorded) {
  // A name has one to eight characters; none or nine gives 7. Case does not count, so end after
  // END is a duplicate, 8.
  const std::pair<const char*, int> cases[] = {
      {"$:A", 0},     {"$:ABCDEFGH", 0}, {"$:", 7},   {"$:ABCDEFGHI", 7},
      {"$:X more", 4}, {"$:END", 0},     {"$:end", 8},
  };
  for (auto [line, code] : cases) EXPECT_EQ(Check(line, 77), code) << line;
  // A, ABCDEFGH and END. The refused lines leave no entry, $:X more included.
  ASSERT_EQ(LabelTable.count, 3);
  int32_t pos = 0;
  EXPECT_EQ(FindLabel("abcdefgh", &pos), 0);
  // The position handed to Check with the label comes back from the lookup.
  EXPECT_EQ(pos, 77);
  // Not shortened to eight letters, which would have found ABCDEFGH. The 9 is the code for an
  // undefined label.
  EXPECT_EQ(FindLabel("ABCDEFGHI", &pos), 9);
}

TEST_F(InterpTest, TheLabelAfterTheLastFitsNoMore) {
  char line[16];
  for (int i = 0; i < kMaxLabels; ++i) {
    // The running number keeps the names distinct, so no duplicate error comes before the table is
    // full.
    std::snprintf(line, sizeof line, "$:L%d", i);
    ASSERT_EQ(Check(line, i), 0) << line;
  }
  EXPECT_EQ(Check("$:ONEMORE"), 6);
  EXPECT_EQ(Check("$:L0"), 6);  // a full table is reported before duplicates
  EXPECT_EQ(LabelTable.count, kMaxLabels);
}

// A line with too many words still reaches the check, which sees 33 words.
TEST_F(InterpTest, OverfullLineAlsoDrawsACheckerError) {
  std::string line = "$GOTO";
  for (int i = 0; i < 40; ++i) line += " x";
  // 5 + 40 * 2 = 85 characters, so the copy ends with a null inside the 128.
  std::strncpy(LineBuffer, line.c_str(), 128);
  // 1 is the code for too many words. The words kept are still enough for $GOTO to report its own
  // surplus, 4.
  EXPECT_EQ(TokenizeLine(line.c_str()), 1);
  EXPECT_EQ(CheckLine(0), 4);
}

TEST_F(InterpTest, PrintErrorEchoesTheLineByteForByte) {
  // The percent signs would be changed or read as arguments if the line were used as a format
  // string. The line brings its own line end.
  std::strcpy(LineBuffer, "$MSG 100% %s %d\r\n");
  PrintError(2);
  EXPECT_EQ(Out(), "Unrecognized command\r\n  -> $MSG 100% %s %d\r\n");
  // The captured output adds up, so it is emptied before the second message.
  pc::console::Captured().clear();
  std::strcpy(LineBuffer, "$X\r\n");
  PrintError(99);
  EXPECT_EQ(Out(), "*** Undefined error ***\r\n  -> $X\r\n");
}

TEST(ErrorMessage, EveryCodeHasItsText) {
  EXPECT_STREQ(ErrorMessage(0), "No error detected");
  EXPECT_STREQ(ErrorMessage(1), "Too many words on line");
  EXPECT_STREQ(ErrorMessage(9), "Undefined label");
  EXPECT_STREQ(ErrorMessage(13), "Not a numeric parameter");
  EXPECT_STREQ(ErrorMessage(15), "Can't locate output file");
  EXPECT_STREQ(ErrorMessage(18), "Stack underflow");
  // 18 is the last code with a text; numbers beyond it or below zero get the general message.
  EXPECT_STREQ(ErrorMessage(19), "*** Undefined error ***");
  EXPECT_STREQ(ErrorMessage(-1), "*** Undefined error ***");
}

}  // namespace
