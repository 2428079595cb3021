// Run modes: the two passes over a script, their messages and exit statuses,
// direct mode, and the PathTable.
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/run_program.h"
#include "interp_fixture.h"

#include "caller/text_case.h"

namespace {

using interptest::InterpTest;
using testing::Eq;
using testing::ExitedWithCode;

// Runs the whole program in a child process for each EXPECT_EXIT and compares its exit status and
// its complete error-stream text, so one extra or missing line end fails a test. Scripts are
// written to the scratch directory first, and Main enters that directory before handing over the
// argument words. Faults armed and environment variables set inside the EXPECT_EXIT block stay in
// the child. The last two tests call BuildPathTable and UpperCopy directly in the test process.
class RunModeTest : public InterpTest {
 protected:
  testsupport::Scratch dir;
  // Runs the program's main in the scratch directory; it never returns.
  void Main(std::vector<std::string> words) {
    // No test expects status 99, so a failed change of directory cannot pass for a result of the
    // program.
    if (chdir(dir.path().c_str()) != 0) _exit(99);
    std::vector<char*> argv;
    // The strings are local copies that outlive the call, so the program gets writable words that
    // stay valid while it runs.
    std::string name = "vyx";
    argv.push_back(name.data());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    VyxMain(static_cast<int>(argv.size() - 1), argv.data());
  }
};

TEST_F(RunModeTest, EveryFaultIsReportedAndNothingRuns) {
  dir.Write("BAD.YEX",
            "$MSG never shown\r\n"
            "; a comment\r\n"
            "$SET X 5\r\n"
            "\r\n"
            "$GOTO A B C D E F G H I J K L M N O P Q R S T U V W X Y Z 1 2 3 4 5 6 7\r\n"
            "$:A\r\n"
            "$:a\r\n");
  const std::string want =
      "\r\n*** YEX syntax error (3): Bad parameter\r\n  -> $SET X 5\r\n"
      "\r\n*** YEX syntax error (5): Too many words on line\r\n  -> $GOTO A B C D E F G H I J K L M N O P Q R S T U V W X Y Z 1 2 3 4 5 6 7\r\n"
      "\r\n*** YEX syntax error (5): Too many parameters\r\n  -> $GOTO A B C D E F G H I J K L M N O P Q R S T U V W X Y Z 1 2 3 4 5 6 7\r\n"
      "\r\n*** YEX syntax error (7): Duplicate label\r\n  -> $:a\r\n"
      "\r\n*** YEX run error (0): 4 syntax errors found";
  EXPECT_EXIT(Main({"0", "@BAD"}), ExitedWithCode(255), Eq(want));
}

// A 200-character line is read as a piece of 128 and one with the rest,
// each numbered and checked as a line of its own.
TEST_F(RunModeTest, LongLinesAreReadInPieces) {
  std::string first = "$MSG " + std::string(123, 'a');
  dir.Write("LONG.YEX", first + "  $GOTO X Y\r\n$NOPE\r\n");
  const std::string want =
      "\r\n*** YEX syntax error (2): Too many parameters\r\n  ->   $GOTO X Y\r\n"
      "\r\n*** YEX syntax error (3): Unrecognized command\r\n  -> $NOPE\r\n"
      "\r\n*** YEX run error (0): 2 syntax errors found";
  EXPECT_EXIT(Main({"0", "@LONG"}), ExitedWithCode(255), Eq(want));
}

// The number in a run error counts the lines read in pass 2, not the line's
// place in the file.
TEST_F(RunModeTest, RunErrorCountsTheLinesRead) {
  dir.Write("JUMP.YEX",
            "$SET #1 3\r\n"
            "$:TOP\r\n"
            "$LOOP #1 TOP\r\n"
            "$GOTO MISSING\r\n");
  // A jump lands after the label's line, so $:TOP is read once: $SET is 1, $:TOP 2, $LOOP 3, 4 and
  // 5 as #1 goes 2, 1, 0, and $GOTO 6.
  const std::string want = "\r\n*** YEX run error (6): Undefined label\r\n  -> $GOTO MISSING\r\n";
  EXPECT_EXIT(Main({"0", "@JUMP"}), ExitedWithCode(255), Eq(want));
}

TEST_F(RunModeTest, CtrlZEndsTheScriptInBothPasses) {
  // Had pass 1 read past the Ctrl-Z, $BAD would be a syntax error; had pass 2, "two" would appear.
  dir.Write("Z.YEX", "$MSG one\r\n\x1a$MSG two\r\n$BAD LINE\r\n");
  EXPECT_EXIT(Main({"0", "@Z"}), ExitedWithCode(0), Eq("one\r\n"));
}

TEST_F(RunModeTest, ExitStatusFromTheScript) {
  dir.Write("E.YEX", "$MSG bye +\r\n$EXIT 3\r\n$MSG not reached\r\n");
  EXPECT_EXIT(Main({"0", "@E"}), ExitedWithCode(3), Eq("bye"));
  dir.Write("F.YEX", "$EXIT -1\r\n");
  EXPECT_EXIT(Main({"0", "@F"}), ExitedWithCode(255), Eq(""));
}

TEST_F(RunModeTest, ScriptThatCannotBeOpenedOrReopened) {
  const std::string cant = "\r\n*** YEX run error (0): Can't open input file.\r\n";
  dir.Write("MENU.YEX", "$MSG hi\r\n");
  // The script is named without its extension: MENU.YEX exists, yet asking for it in full fails.
  EXPECT_EXIT(Main({"0", "@MENU.YEX"}), ExitedWithCode(255), Eq(cant));
  // The script opens once and then fails to open again; "hi" must not appear.
  EXPECT_EXIT(
      {
        pc::test::FailNth(pc::test::DosOp::Open, 2, pc::dos::kSharingViolation);
        Main({"0", "@MENU"});
      },
      ExitedWithCode(255), Eq(cant));
  // A read fault must end in the error as well, not pass for the end of the script.
  EXPECT_EXIT(
      {
        pc::test::FailNth(pc::test::DosOp::Read, 2, pc::dos::kReadFault);
        Main({"0", "@MENU"});
      },
      ExitedWithCode(255), Eq(cant));
}

// A script that grows while it runs: pass 2 reads the new line, which pass 1
// never proved; one that no longer splits ends with its run error.
TEST_F(RunModeTest, LineAddedAfterTheCheckIsNotRunCutShort) {
  // $WRITE substitutes %1 before appending, so the new third line holds $MSG and twice the twenty
  // words of %1: 41 words, too many to split. It has to stop with an error, not run with the words
  // that fit.
  dir.Write("GROW.YEX",
            "$SET %1 \"a a a a a a a a a a a a a a a a a a a a\"\r\n"
            "$WRITE GROW.YEX $MSG %1 %1\r\n");
  const std::string added = "$MSG " + std::string("a a a a a a a a a a a a a a a a a a a a") + " " +
                            "a a a a a a a a a a a a a a a a a a a a";
  EXPECT_EXIT(Main({"0", "@GROW"}), ExitedWithCode(255),
              Eq("\r\n*** YEX run error (3): Too many words on line\r\n  -> " + added + "\r\n"));
}

TEST_F(RunModeTest, ScriptFoundInTheYexDirectory) {
  dir.MakeDir("lib");
  dir.Write("lib/MENU.YEX", "$MSG from lib\r\n$GOTO END\r\n$MSG skipped\r\n$:END\r\n");
  // The script exists only in lib, so it can be found only through the YEX variable.
  EXPECT_EXIT(
      {
        pc::dos::SetEnv("YEX", (dir / "lib").c_str());
        Main({"0", "@MENU"});
      },
      ExitedWithCode(0), Eq("from lib\r\n"));
}

TEST_F(RunModeTest, ArgumentsFillTheVariables) {
  // Empty variables show as a doubled blank.
  dir.Write("ARGS.YEX", "$MSG %0 #0 %1 %2 #2 %3 #3 %38 %39 .\r\n");
  // A node word that is not a number is node 0.
  EXPECT_EXIT(Main({"x", "@ARGS", "red", "7"}), ExitedWithCode(0), Eq("2 2  red 0 7 7   .\r\n"));
  // The words after the script name start at %2, so a1 is in %2 and a37 in %38; %39 stays empty
  // and later words are dropped. %0 gives the full count of 45, while #0 stops at 40.
  std::vector<std::string> words = {"0", "@ARGS"};
  for (int i = 1; i <= 45; ++i) words.push_back("a" + std::to_string(i));
  EXPECT_EXIT(Main(words), ExitedWithCode(0), Eq("45 40  a1 0 a2 0 a37  .\r\n"));
}

TEST_F(RunModeTest, DirectModeRunsTheWordsAsOneLine) {
  // The command word counts here, so %0 is 6 and %2 is $MSG. %3 holds the text "%0", which is
  // shown as it is: substituted text is not substituted again.
  EXPECT_EXIT(Main({"0", "$MSG", "%0", "%2", "%3", "%1", "."}), ExitedWithCode(0),
              Eq("6 $MSG %0  .\r\n"));
  EXPECT_EXIT(Main({"0"}), ExitedWithCode(0), Eq(""));
  EXPECT_EXIT(Main({"0", ";$EXIT", "5"}), ExitedWithCode(0), Eq(""));
  EXPECT_EXIT(Main({"0", "$EXIT", "9"}), ExitedWithCode(9), Eq(""));
  EXPECT_EXIT(Main({"0", "$GOTO"}), ExitedWithCode(255),
              Eq("\r\n*** YEX syntax error (0): Not enough parameters\r\n  -> $GOTO "
                 "\r\n*** YEX run error (0): 1 syntax errors found"));
  // One word satisfies the check; the missing label only shows when the line runs.
  EXPECT_EXIT(Main({"0", "$GOTO", "X"}), ExitedWithCode(255),
              Eq("\r\n*** YEX run error (0): Undefined label\r\n  -> $GOTO X "));
}

// Words that do not fit the 128 characters of a line are cut there.
TEST_F(RunModeTest, DirectModeLineIsCutAtTheLineBuffer) {
  // "$MSG " takes 5 of the 128 characters, which leaves 123 for the word.
  std::string word(200, 'w');
  EXPECT_EXIT(Main({"0", "$MSG", word}), ExitedWithCode(0), Eq(std::string(123, 'w') + "\r\n"));
}

TEST_F(RunModeTest, BannerWithoutWords) {
  const std::string banner =
      "\r\n============================\r\nYEX - Extended Batch Language\r\n"
      "       Remote Version\r\n============================\r\n        Version 2.10\r\n";
  // The banner needs an empty command line; a node word alone prints nothing.
  EXPECT_EXIT(Main({}), ExitedWithCode(0), Eq(banner));
}

TEST(PathTable, EntriesFromPath) {
  pc::test::BuildMachine();
  pc::dos::SetEnv("PATH", "C:\\DOS;D:\\UTIL");
  BuildPathTable();
  // Entry 0 is empty and comes before the two from PATH, so a name is tried without a directory
  // first.
  ASSERT_EQ(PathCount, 3);
  EXPECT_STREQ(PathTable[0], "");
  EXPECT_STREQ(PathTable[1], "C:\\DOS\\");
  EXPECT_STREQ(PathTable[2], "D:\\UTIL\\");

  pc::dos::SetEnv("PATH", ";A\\;B;");
  BuildPathTable();
  ASSERT_EQ(PathCount, 5);
  EXPECT_STREQ(PathTable[1], "");
  EXPECT_STREQ(PathTable[2], "A\\");
  EXPECT_STREQ(PathTable[3], "B\\");
  EXPECT_STREQ(PathTable[4], "");

  std::string twenty, longOne(300, 'L');
  for (int i = 1; i <= 20; ++i) twenty += (i > 1 ? ";D" : "D") + std::to_string(i);
  pc::dos::SetEnv("PATH", (longOne + ";" + twenty).c_str());
  BuildPathTable();
  // The table stops at 16 entries: the empty one, the long one and D1 to D14. The long name is cut
  // to 255 characters so that its backslash still fits.
  ASSERT_EQ(PathCount, 16);
  EXPECT_EQ(std::string(PathTable[1]), std::string(255, 'L') + "\\");
  EXPECT_STREQ(PathTable[15], "D14\\");

  pc::dos::SetEnv("PATH", nullptr);
  BuildPathTable();
  EXPECT_EQ(PathCount, 1);
}

TEST(UpperCopy, UpperCasesIntoOneBuffer) {
  EXPECT_STREQ(UpperCopy("pcBoard14 x-1"), "PCBOARD14 X-1");
  const char* first = UpperCopy("a");
  // Both calls return the same buffer, so a result has to be used or copied before the next call
  // overwrites it.
  EXPECT_EQ(UpperCopy("b"), first);
  // Longer text is cut at 128 characters.
  EXPECT_EQ(std::string(UpperCopy(std::string(200, 'z').c_str())), std::string(128, 'Z'));
}

}  // namespace
