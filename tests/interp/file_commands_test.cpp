// Caller output and text-file commands: $MSG's "+" rules, $READ's line
// pieces, $WRITE and $POST appending, and their failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../support/run_program.h"
#include "interp_fixture.h"

namespace {

using interptest::InterpTest;

class FileTest : public InterpTest {
 protected:
  testsupport::Scratch dir;
  int RunWith(const std::string& line) { return Run(line.c_str()); }
  std::string F(const char* name) { return dir / name; }
};

TEST_F(FileTest, MsgPlusRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"$MSG Hello World", "Hello World\r\n"},
      {"$MSG Hello +", "Hello"},
      {"$MSG + Hello", " Hello\r\n"},
      {"$MSG +", ""},
      {"$MSG a + b", "a + b\r\n"},
      {"$MSG", "\r\n"},
      {"$MSG + +", " "},
      {"$MSG 100% s%d%n 5%", "100% s%d%n 5%\r\n"},
  };
  for (auto [line, want] : cases) {
    pc::console::Captured().clear();
    EXPECT_EQ(Run(line), 0) << line;
    EXPECT_EQ(Out(), want) << line;
  }
  EXPECT_EQ(Run("$MSG ok %ABC"), 11);
}

// A message is not bound by SendText's buffer: long ones go out whole.
TEST_F(FileTest, LongMessageGoesOutWhole) {
  for (int k = 1; k <= 4; ++k) StoreStr(k, std::string(256, '0' + k).c_str());
  EXPECT_EQ(Run("$MSG %1 %2 %3 %4"), 0);
  std::string want = std::string(256, '1') + " " + std::string(256, '2') + " " +
                     std::string(256, '3') + " " + std::string(256, '4') + "\r\n";
  EXPECT_EQ(Out(), want);
}

TEST_F(FileTest, ReadTakesLinesAndPieces) {
  dir.Write("F.TXT", "ABC\r\nsecond\r\n" + std::string(130, 'x') + "\r\nlast");
  struct Case {
    const char* index;
    std::string want;
  };
  const Case cases[] = {
      {"0", "ABC"},
      {"-3", "ABC"},
      {"1", "second"},
      {"2", std::string(127, 'x')},
      {"3", "xxx"},
      {"4", "last"},
      {"5", "*** EOF ***"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunWith("$READ " + F("F.TXT") + " " + c.index + " %1"), 0) << c.index;
    EXPECT_EQ(Str(1), c.want) << c.index;
  }
  dir.Write("EMPTY.TXT", "");
  EXPECT_EQ(RunWith("$READ " + F("EMPTY.TXT") + " 0 %1"), 0);
  EXPECT_EQ(Str(1), "*** EOF ***");
  dir.Write("Z.TXT", "one\r\n\x1atwo\r\n");
  EXPECT_EQ(RunWith("$READ " + F("Z.TXT") + " 1 %1"), 0);
  EXPECT_EQ(Str(1), "*** EOF ***");
}

TEST_F(FileTest, ReadFailures) {
  dir.Write("F.TXT", "ABC\r\n");
  StoreStr(1, "unchanged");
  EXPECT_EQ(RunWith("$READ " + F("NONE.TXT") + " 0 %1"), 15);
  EXPECT_EQ(Str(1), "unchanged");
  EXPECT_EQ(RunWith("$READ " + F("F.TXT") + " x %1"), 13);
  EXPECT_EQ(RunWith("$READ " + F("F.TXT") + " 0 #1"), 11);
  EXPECT_EQ(RunWith("$READ " + F("F.TXT") + " 0 %[50]"), 12);
}

TEST_F(FileTest, WriteContinuesLinesWithPlus) {
  std::string out = F("OUT.TXT");
  EXPECT_EQ(RunWith("$WRITE " + out + " x y +"), 0);
  EXPECT_EQ(RunWith("$WRITE " + out + " z"), 0);
  EXPECT_EQ(RunWith("$WRITE " + out + " + z"), 0);
  EXPECT_EQ(RunWith("$WRITE " + out), 0);
  EXPECT_EQ(RunWith("$WRITE " + out + " 50% #1"), 0);
  EXPECT_EQ(dir.Read("OUT.TXT"), "x yz\r\n z\r\n\r\n50% 0\r\n");
  EXPECT_EQ(RunWith("$WRITE " + F("NODIR/OUT.TXT") + " x"), 15);
}

// The entry field: the text's first 40 characters, then full stops to 45.
TEST_F(FileTest, PostPadsTheFieldAndDatesTheEntry) {
  std::string log = F("LOG.TXT");
  EXPECT_EQ(RunWith("$POST " + log + " Hi"), 0);
  EXPECT_EQ(RunWith("$POST " + log + " " + std::string(50, 'T')), 0);
  EXPECT_EQ(RunWith("$POST " + log + " a + b"), 0);
  const std::string date = "Tue Dec 22 12:00:00 2026\r\n";
  EXPECT_EQ(dir.Read("LOG.TXT"), "Hi" + std::string(43, '.') + date +
                                     std::string(40, 'T') + "....." + date +
                                     "a + b" + std::string(40, '.') + date);
  EXPECT_EQ(RunWith("$POST " + F("NODIR/LOG.TXT") + " x"), 15);
}

// The file is opened before the words are resolved: a bad word leaves it
// created and empty, and a file that cannot be opened is reported first.
TEST_F(FileTest, FileIsOpenedBeforeTheWords) {
  NumVars[1] = 50;
  for (const char* command : {"$WRITE ", "$POST "}) {
    std::string out = F("NEW.TXT");
    EXPECT_EQ(RunWith(command + out + " a #[#1]"), 12) << command;
    EXPECT_TRUE(dir.Exists("NEW.TXT")) << command;
    EXPECT_EQ(dir.Read("NEW.TXT"), "") << command;
    EXPECT_EQ(RunWith(command + F("NODIR/X.TXT") + " #[#1]"), 15) << command;
    std::remove(out.c_str());
  }
}

// A write that fails on the disk is not reported as written.
TEST_F(FileTest, FailedWriteIsAnError) {
  std::string out = F("OUT.TXT");
  pc::test::FailNth(pc::test::DosOp::Write, 1, pc::dos::kDiskFull);
  EXPECT_EQ(RunWith("$WRITE " + out + " lost"), 15);
  pc::test::FailNth(pc::test::DosOp::Write, 1, pc::dos::kDiskFull);
  EXPECT_EQ(RunWith("$POST " + out + " lost"), 15);
}

// A read-only file stays as it is whoever runs the door, root included.
TEST_F(FileTest, ReadOnlyLogCannotBeOpened) {
  dir.Write("LOCKED.LOG", "kept\r\n", 0444);
  EXPECT_EQ(RunWith("$WRITE " + F("LOCKED.LOG") + " more"), 15);
  EXPECT_EQ(RunWith("$POST " + F("locked.log") + " more"), 15);
  EXPECT_EQ(dir.Read("LOCKED.LOG"), "kept\r\n");
}

}  // namespace
