// VYX.CFG and the drop-file import: the three lines, where the file is
// looked for, the type table, the time cap and the failure exits.
#include "caller/import.h"

#include <sys/stat.h>

#include "caller/bbs_dir.h"
#include "caller/readers.h"
#include "drop_fixture.h"
#include "interp/session.h"
#include "pc/bios/bios.h"
#include "pc/machine/machine.h"

namespace {

using droptest::kNoon;
using droptest::Lines;
using droptest::Name;

class ImportTest : public droptest::DropFileTest {
 protected:
  void SetUp() override {
    DropFileTest::SetUp();
    SessionConfig = SessionConfigData();
    pc::dos::SetEnv("YEX", nullptr);
    CallerRecord.sysopSnoop = true;  // as opening the node's port leaves it
  }
  void TearDown() override {
    pc::dos::SetEnv("YEX", nullptr);
    DropFileTest::TearDown();
  }
  static SessionConfigData Config(const char* word, const std::string& dir, int16_t cap) {
    SessionConfigData config;
    strcpy(config.bbsTypeWord, word);
    // Cut to the field, as a long line 2 of VYX.CFG is: a longer directory
    // would run past it into the fields behind.
    std::string field = (dir + "\\").substr(0, sizeof config.dropFileDir - 1);
    memcpy(config.dropFileDir, field.c_str(), field.size() + 1);
    config.capMinutes = cap;
    return config;
  }
  // A DOOR.SYS with the given seconds left and local display flag.
  void PutDoorSys(int seconds, const char* display = "Y") {
    std::vector<std::string> lines = droptest::Filler(31);
    lines[5] = display;
    lines[9] = "JOHN SMITH";
    lines[17] = std::to_string(seconds);
    Put("DOOR.SYS", Lines(lines, {}));
  }
};

TEST_F(ImportTest, ConfigurationLines) {
  struct Case {
    const char* what;
    std::string file;
    bool readable;
    const char* word;
    const char* dir;
    int16_t cap;
  };
  const std::string longWord(81, 'W');
  const Case cases[] = {
      {"CR LF", "GAP\r\nC:\\BBS\\NODE1\r\n60\r\n", true, "GAP", "C:\\BBS\\NODE1\\", 60},
      {"LF only, no last end", "wwiv\n/srv/bbs/\n 45", true, "wwiv", "/srv/bbs/\\", 45},
      {"backslash kept single", "QBBS\r\nC:\\QBBS\\\r\n30\r\n", true, "QBBS", "C:\\QBBS\\", 30},
      {"empty directory is the root", "RBBS\r\n\r\n30\r\n", true, "RBBS", "\\", 30},
      {"cap without digits", "GAP\r\nD:\\\r\nnone\r\n", true, "GAP", "D:\\", 0},
      {"negative cap", "GAP\r\nD:\\\r\n-5\r\n", true, "GAP", "D:\\", -5},
      {"cap wraps at 16 bits", "GAP\r\nD:\\\r\n65596\r\n", true, "GAP", "D:\\", 60},
      {"type word with a space", "PCBOARD \r\nD:\\\r\n9\r\n", true, "PCBOARD ", "D:\\", 9},
      {"further lines ignored", "GAP\r\nD:\\\r\n9\r\nMORE\r\n", true, "GAP", "D:\\", 9},
      {"two lines", "GAP\r\nC:\\BBS\\\r\n", false, "", "", 0},
      {"empty file", "", false, "", "", 0},
      // An 81-character line is two reads: its last character is line 2.
      {"over-long first line", longWord + "\r\nC:\\BBS\\\r\n60\r\n", true,
       "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "W\\", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionConfig = SessionConfigData();
    Put("VYX.CFG", c.file);
    ASSERT_EQ(ReadSessionConfig(), c.readable);
    EXPECT_STREQ(SessionConfig.bbsTypeWord, c.word);
    EXPECT_STREQ(SessionConfig.dropFileDir, c.dir);
    EXPECT_EQ(SessionConfig.capMinutes, c.cap);
  }
}

// One VYX.CFG for every node: the BBS names each node's directory.
TEST_F(ImportTest, DropDirFromTheEnvironmentWinsOverLineTwo) {
  Put("VYX.CFG", "GAP\r\nC:\\BBS\\NODE1\r\n60\r\n");
  struct Case {
    const char* value;
    std::string dir;
  };
  const std::string longDir(90, 'd');
  const Case cases[] = {
      {"/srv/bbs/node2", "/srv/bbs/node2\\"},
      {"C:\\BBS\\NODE3\\", "C:\\BBS\\NODE3\\"},
      {"", "C:\\BBS\\NODE1\\"},  // empty is unset
      {longDir.c_str(), longDir.substr(0, 80) + "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    pc::dos::SetEnv("VYX_DROPDIR", c.value);
    ASSERT_TRUE(ReadSessionConfig());
    EXPECT_STREQ(SessionConfig.bbsTypeWord, "GAP");
    EXPECT_EQ(SessionConfig.dropFileDir, c.dir);
    EXPECT_EQ(SessionConfig.capMinutes, 60);
  }
  // Lines 1 and 3 still come from the file: without them, the default caller.
  pc::dos::SetEnv("VYX_DROPDIR", "/srv/bbs/node2");
  Put("VYX.CFG", "GAP\r\n");
  EXPECT_FALSE(ReadSessionConfig());
  pc::dos::SetEnv("VYX_DROPDIR", nullptr);
}

TEST_F(ImportTest, OnlyDoor32NamesTheCallersLine) {
  struct Case {
    const char* file;
    bool names;
  };
  const Case cases[] = {
      {"DOOR32\r\n", true},          {"door32\n\n60\n", true}, {"Door32", true},
      {"DOOR32 \r\n", false},        {"GAP\r\nD:\\\r\n60\r\n", false},
      {"DOOR32X\r\n", false},        {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Put("VYX.CFG", c.file);
    EXPECT_EQ(ConfigNamesCallerLine(), c.names);
  }
  unlink((dir_ + "/VYX.CFG").c_str());
  EXPECT_FALSE(ConfigNamesCallerLine());
  // The other types' imports name no line.
  PutDoorSys(600);
  EXPECT_FALSE(ImportDropFile(1, Config("GAP", dir_, 60)).named);
}

TEST_F(ImportTest, ConfigurationIsLookedForHereThenInTheYexDirectory) {
  std::string yex = dir_ + "/yex";
  mkdir(yex.c_str(), 0777);
  Put("yex/vyx.cfg", "WILDCAT\r\nC:\\WC\\\r\n20\r\n");
  EXPECT_FALSE(ReadSessionConfig());  // YEX not set
  pc::dos::SetEnv("YEX", yex.c_str());
  ASSERT_TRUE(ReadSessionConfig());
  EXPECT_STREQ(SessionConfig.bbsTypeWord, "WILDCAT");
  pc::dos::SetEnv("YEX", (yex + "\\").c_str());
  ASSERT_TRUE(ReadSessionConfig());

  Put("VYX.CFG", "GAP\r\nC:\\GAP\\\r\n10\r\n");
  ASSERT_TRUE(ReadSessionConfig());
  EXPECT_STREQ(SessionConfig.bbsTypeWord, "GAP");

  // A locked file here is not passed over for the YEX one.
  for (int nth = 1; nth <= 3; ++nth) pc::test::FailNth(pc::test::DosOp::Open, nth, pc::dos::kAccessDenied);
  SessionConfig = SessionConfigData();
  ASSERT_TRUE(ReadSessionConfig());
  EXPECT_STREQ(SessionConfig.bbsTypeWord, "WILDCAT");

  // A YEX value too long for a path is refused, never cut.
  unlink((dir_ + "/VYX.CFG").c_str());
  pc::dos::SetEnv("YEX", (yex + std::string(80, '/')).c_str());
  EXPECT_FALSE(ReadSessionConfig());
}

TEST_F(ImportTest, TypeWordsSelectTheirReaders) {
  Put("PCBOARD.SYS", std::string(11, ' ') + "0" + std::string(6, ' ') + "Local" + std::string(105, ' '));
  ImportDropFile(1, Config("pcboard14", dir_, 60));
  EXPECT_EQ(ActivePort, 0);  // the version 14 layout's local word
  EXPECT_EQ(CallerRecord.graphicsMode, 0);
  EXPECT_EQ(std::string(BbsDir), dir_ + "\\");

  ActivePort = 1;
  PutDoorSys(600);
  ImportDropFile(1, Config("Gap", dir_, 60));
  EXPECT_EQ(Name(), "JOHN SMITH");

  // No port: nothing is read, not even a missing file.
  ActivePort = 0;
  CallerRecord = CallerRecordData();
  CallerRecord.sysopSnoop = true;
  ImportDropFile(1, Config("WWIV", dir_ + "/nowhere", 60));
  EXPECT_EQ(Name(), "");
  EXPECT_EQ(CallerRecord.sessionEnd, 0);
}

TEST_F(ImportTest, SessionCap) {
  struct Case {
    int16_t cap;
    int seconds;
    int32_t end;
  };
  const Case cases[] = {
      {60, 600, kNoon + 600},       // a larger cap changes nothing
      {5, 600, kNoon + 300},        // a smaller one shortens the session
      {0, 600, kNoon},              // none at all
      {-1, 600, kNoon - 60},        // a negative cap ends it at once
      {10, -100, kNoon - 100},      // the drop file's own negative allowance stays
      {32767, 30 * 86400, kNoon + 32767 * 60},  // the largest cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    CallerRecord = CallerRecordData();
    PutDoorSys(c.seconds);
    ImportDropFile(1, Config("GAP", dir_, c.cap));
    EXPECT_EQ(CallerRecord.sessionStart, kNoon);
    EXPECT_EQ(CallerRecord.sessionEnd, c.end);
  }

  // The older PCBOARD.SYS carries its own start: the cap counts from it.
  std::string record(128, ' ');
  auto little32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<char>(value >> (8 * i));
  };
  little32(72, 11 * 3600);
  little32(76, 2 * 3600);
  Put("PCBOARD.SYS", record);
  ImportDropFile(1, Config("PCBOARD", dir_, 30));
  EXPECT_EQ(CallerRecord.sessionStart, 39600);
  EXPECT_EQ(CallerRecord.sessionEnd, 39600 + 1800);
}

TEST_F(ImportTest, SnoopOffClearsTheLocalScreenAndHidesTheCursor) {
  pc::bios::Teletype('X');
  PutDoorSys(600, "Y");
  ImportDropFile(1, Config("GAP", dir_, 60));
  EXPECT_EQ(pc::bios::VideoBuffer()[0].ch, 'X');
  EXPECT_TRUE(pc::bios::CursorVisible());

  PutDoorSys(600, "N");
  ImportDropFile(1, Config("GAP", dir_, 60));
  EXPECT_EQ(pc::bios::VideoBuffer()[0].ch, ' ');
  EXPECT_FALSE(pc::bios::CursorVisible());
}

// The ends of the import run in a child that the test watches; the child
// shows at its end how many seconds of machine time it ran, so the pause
// before an end is seen.
using ImportDeathTest = ImportTest;

void ShowSecondsAtExit() {
  pc::AtExit([] {
    std::string text = "<" + std::to_string(pc::Now() / 1000000000) + "s>";
    pc::dos::WriteStdout(text.data(), text.size());
  });
}

TEST_F(ImportDeathTest, UnknownTypeEndsWithItsMessage) {
  for (const char* word : {"PCBOARD ", "MAXIMUS", "", "SPITFIREX"}) {
    SCOPED_TRACE(word);
    PutDoorSys(600);
    EXPECT_EXIT((ShowSecondsAtExit(), ImportDropFile(1, Config(word, dir_, 60))), testing::ExitedWithCode(255),
                "^Error - Unrecognized BB type\\.<2s>$");
  }
}

TEST_F(ImportDeathTest, UnreadableDropFileEndsWithTheTypesMessage) {
  const std::pair<const char*, const char*> rows[] = {
      {"SPITFIRE", "SFDOORS.DAT"}, {"SPITFIREK", "SFMAIN.DAT"},  {"SPITFIREM", "SFMESS.DAT"},
      {"SPITFIREF", "SFFILE.DAT"}, {"GAP", "DOOR.SYS"},          {"WWIV", "CHAIN.TXT"},
      {"WILDCAT", "CALLINFO.BBS"}, {"PCBOARD", "PCBOARD.SYS"},   {"PCBOARD14", "PCBOARD.SYS"},
      {"QBBS", "DORINFOx.DEF"},    {"RBBS", "DORINFOx.DEF"},     {"DOOR32", "DOOR32.SYS"},
  };
  for (const auto& [word, file] : rows) {
    SCOPED_TRACE(word);
    EXPECT_EXIT((ShowSecondsAtExit(), ImportDropFile(1, Config(word, dir_, 60))), testing::ExitedWithCode(255),
                std::string("^Error - Can't read ") + file + "\n\n<0s>$");
  }
  // A drop file locked by the BBS is tried three times, then given up.
  PutDoorSys(600);
  for (int nth = 1; nth <= 3; ++nth) pc::test::FailNth(pc::test::DosOp::Open, nth, pc::dos::kSharingViolation);
  EXPECT_EXIT(ImportDropFile(1, Config("GAP", dir_, 60)), testing::ExitedWithCode(255),
              "^Error - Can't read DOOR.SYS\n\n$");
  // A drop-file directory too long for the path is refused.
  EXPECT_EXIT(ImportDropFile(1, Config("GAP", dir_ + std::string(60, '/'), 60)), testing::ExitedWithCode(255),
              "^Error - Can't read DOOR.SYS\n\n$");
}

}  // namespace
