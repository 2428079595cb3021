// CHAIN.TXT, the WWIV drop file.
#include "caller/readers.h"
#include "drop_fixture.h"

namespace {

using droptest::kNoon;
using droptest::Lines;
using droptest::Name;

std::vector<std::string> ChainTxt() {
  return {"1", "JOHNNY", "John Smith", "", "31", "M", "0", "12/21/26", "80", "25", "255", "0", "0", "1", "1",
          "2700.000", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "SYSOP.LOG", "2400", "1", "My BBS", "Sysop"};
}

using ChainTxtTest = droptest::DropFileTest;

TEST_F(ChainTxtTest, ReadsNameColourSecondsAndSpeed) {
  struct Case {
    const char* what;
    std::string file;
    const char* name;
    int16_t graphics;
    int32_t allowance;
    bool local;
  };
  // The speed is matched by its start against a list: "24000" passes as 2400, while "14400", "0"
  // and "KB" match nothing and make the caller local. Time is already in seconds, so "2700.000"
  // gives 2700 with no factor of 60. Leading spaces are skipped in the name, which CALLINFO.BBS
  // keeps.
  const Case cases[] = {
      {"remote at 2400", Lines(ChainTxt(), {}), "John Smith", 2, 2700, false},
      {"LF only", Lines(ChainTxt(), {}, "\n"), "John Smith", 2, 2700, false},
      {"speed 0 is local", Lines(ChainTxt(), {{20, "0"}}), "John Smith", 2, 2700, true},
      {"KB is local", Lines(ChainTxt(), {{20, "KB"}}), "John Smith", 2, 2700, true},
      {"14400 is not listed", Lines(ChainTxt(), {{20, "14400"}}), "John Smith", 2, 2700, true},
      {"24000 matches 2400", Lines(ChainTxt(), {{20, "24000"}}), "John Smith", 2, 2700, false},
      {"19200 after spaces", Lines(ChainTxt(), {{20, "  19200"}}), "John Smith", 2, 2700, false},
      {"colour 2 is plain", Lines(ChainTxt(), {{14, "2"}}), "John Smith", 0, 2700, false},
      {"colour after spaces", Lines(ChainTxt(), {{14, " 1"}}), "John Smith", 2, 2700, false},
      {"3600.000 seconds", Lines(ChainTxt(), {{16, "3600.000"}}), "John Smith", 2, 3600, false},
      {"name after spaces", Lines(ChainTxt(), {{3, "   Ann Lee"}}), "Ann Lee", 2, 2700, false},
      {"21 lines, no last end", Lines(droptest::First(ChainTxt(), 21), {}, "\r\n", false),
       "John Smith", 2, 2700, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallerRecord = CallerRecordData();
    // A local case takes the port out of use, so the state is set again before each read.
    DropState = DropSession{true, false};
    Put("CHAIN.TXT", c.file);
    // A failed read stops the test here, since the checks below would then only look at the
    // cleared record.
    ASSERT_EQ(ReadChainTxt(1), 0);
    EXPECT_EQ(Name(), c.name);
    EXPECT_EQ(CallerRecord.graphicsMode, c.graphics);
    EXPECT_EQ(CallerRecord.sessionStart, kNoon);
    EXPECT_EQ(CallerRecord.sessionEnd - kNoon, c.allowance);
    EXPECT_EQ(PortInUse() ? 1 : 0, c.local ? 0 : 1);
    EXPECT_TRUE(CallerRecord.sysopAvail && CallerRecord.sysopSnoop && !CallerRecord.sysopAnnoy);
  }
}

// Twenty lines still include the speed, the last line the cases change, yet the read fails: the
// reader wants 21 lines, not just the ones with values it uses.
TEST_F(ChainTxtTest, TwentyLinesFail) {
  std::vector<std::string> lines = ChainTxt();
  lines.resize(20);
  Put("chain.txt", Lines(lines, {}));
  EXPECT_NE(ReadChainTxt(1), 0);
}

}  // namespace
