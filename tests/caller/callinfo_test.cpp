// CALLINFO.BBS, the Wildcat drop file.
#include "caller/readers.h"
#include "drop_fixture.h"

namespace {

using droptest::kNoon;
using droptest::Lines;
using droptest::Name;

// Builds the shortest file the reader accepts, 28 lines. The indices here count from 0 but the
// replacements passed to Lines count from 1, so lines[5] is the line that a case changes with {6,
// ...}.
std::vector<std::string> Callinfo() {
  std::vector<std::string> lines = droptest::Filler(28);
  lines[0] = "JOHN SMITH";
  lines[4] = "30";
  lines[5] = "COLOR";
  lines[27] = "2400";
  return lines;
}

using CallinfoTest = droptest::DropFileTest;

TEST_F(CallinfoTest, ReadsNameMinutesScreenAndLocal) {
  struct Case {
    const char* what;
    std::string file;
    const char* name;
    int16_t graphics;
    int32_t allowance;
    bool local;
  };
  // Minutes become seconds: 30 gives 1800, and -2 gives -120, an end before the start. "mono" and
  // "MONOCHROME" switch colour off but "MON" does not, so the first four letters decide, in either
  // case. LOCAL must be the whole rest of the line after leading spaces; a tab before it or a
  // space after it leaves the caller remote.
  const Case cases[] = {
      {"remote colour caller", Lines(Callinfo(), {}), "JOHN SMITH", 2, 1800, false},
      {"LF only, no last line end", Lines(Callinfo(), {}, "\n", false), "JOHN SMITH", 2, 1800, false},
      {"mono lower case", Lines(Callinfo(), {{6, "mono"}}), "JOHN SMITH", 0, 1800, false},
      {"MONOCHROME", Lines(Callinfo(), {{6, "MONOCHROME"}}), "JOHN SMITH", 0, 1800, false},
      {"MON", Lines(Callinfo(), {{6, "MON"}}), "JOHN SMITH", 2, 1800, false},
      {"empty screen line", Lines(Callinfo(), {{6, ""}}), "JOHN SMITH", 2, 1800, false},
      {"local", Lines(Callinfo(), {{28, "local"}}), "JOHN SMITH", 2, 1800, true},
      {"LOCAL after spaces", Lines(Callinfo(), {{28, "   LOCAL"}}, "\n", false), "JOHN SMITH", 2, 1800, true},
      {"LOCAL and more", Lines(Callinfo(), {{28, "LOCALLY"}}), "JOHN SMITH", 2, 1800, false},
      {"LOCAL and a space", Lines(Callinfo(), {{28, "LOCAL "}}), "JOHN SMITH", 2, 1800, false},
      {"LOCAL after a tab", Lines(Callinfo(), {{28, "\tLOCAL"}}), "JOHN SMITH", 2, 1800, false},
      {"negative minutes", Lines(Callinfo(), {{5, "-2"}}), "JOHN SMITH", 2, -120, false},
      {"name of 35 cut to 31", Lines(Callinfo(), {{1, std::string(35, 'N')}}), "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", 2,
       1800, false},
      {"leading space stays", Lines(Callinfo(), {{1, " ANN"}}), " ANN", 2, 1800, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Record and drop state are renewed for each case, because a local case leaves the port out of
    // use and the next case would inherit that.
    CallerRecord = CallerRecordData();
    DropState = DropSession{true, false};
    Put("CALLINFO.BBS", c.file);
    ASSERT_EQ(ReadCallinfo(1), 0);
    EXPECT_EQ(Name(), c.name);
    EXPECT_EQ(CallerRecord.graphicsMode, c.graphics);
    EXPECT_EQ(CallerRecord.sessionStart, kNoon);
    EXPECT_EQ(CallerRecord.sessionEnd - kNoon, c.allowance);
    EXPECT_EQ(PortInUse() ? 1 : 0, c.local ? 0 : 1);
    EXPECT_TRUE(CallerRecord.sysopAvail && CallerRecord.sysopSnoop && !CallerRecord.sysopAnnoy);
  }
}

// The same lines fail at 27 and pass once a 28th is added, even without a line end, so an
// unterminated last line counts in full.
TEST_F(CallinfoTest, TwentySevenLinesFail) {
  std::vector<std::string> lines = Callinfo();
  lines.pop_back();
  Put("callinfo.bbs", Lines(lines, {}));
  EXPECT_NE(ReadCallinfo(1), 0);
  lines.push_back("LOCAL");
  Put("callinfo.bbs", Lines(lines, {}, "\n", false));
  EXPECT_EQ(ReadCallinfo(1), 0);
}

}  // namespace
