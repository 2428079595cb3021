// SFDOORS.DAT and the other Spitfire drop files.
#include "caller/readers.h"
#include "drop_fixture.h"

namespace {

using droptest::kNoon;
using droptest::Lines;
using droptest::Name;

std::vector<std::string> Sfdoors() {
  return {"1", "John Smith", "SECRET", "JOHN", "2400", "1", "45", "12/21/26", "12:00", "TRUE", "FALSE", "0", "0",
          "100", "0", "0", "0", "0", "FALSE", "0", "0"};
}

using SpitfireTest = droptest::DropFileTest;

TEST_F(SpitfireTest, ReadsNameSpeedMinutesAndColour) {
  struct Case {
    const char* what;
    std::string file;
    const char* name;
    int16_t graphics;
    int32_t allowance;
    bool local;
  };
  // 45 minutes give 2700 seconds. A speed that reads as 0, with or without digits, means a local
  // caller. TRUE is matched without case and after leading spaces, but as a whole word, so "TRUEX"
  // gives plain text.
  const Case cases[] = {
      {"remote at 2400", Lines(Sfdoors(), {}), "John Smith", 2, 2700, false},
      {"LF only, no last end", Lines(Sfdoors(), {}, "\n", false), "John Smith", 2, 2700, false},
      {"speed 0 is local", Lines(Sfdoors(), {{5, "0"}}), "John Smith", 2, 2700, true},
      {"speed without digits is local", Lines(Sfdoors(), {{5, "LOCAL"}}), "John Smith", 2, 2700, true},
      {"true lower case", Lines(Sfdoors(), {{10, "true"}}), "John Smith", 2, 2700, false},
      {"TRUE after spaces", Lines(Sfdoors(), {{10, "  TRUE"}}), "John Smith", 2, 2700, false},
      {"TRUEX", Lines(Sfdoors(), {{10, "TRUEX"}}), "John Smith", 0, 2700, false},
      {"FALSE", Lines(Sfdoors(), {{10, "FALSE"}}), "John Smith", 0, 2700, false},
      {"minutes after spaces", Lines(Sfdoors(), {{7, "  10"}}), "John Smith", 2, 600, false},
      {"negative minutes", Lines(Sfdoors(), {{7, "-1"}}), "John Smith", 2, -60, false},
      {"name after spaces", Lines(Sfdoors(), {{2, "  Ann Lee"}}), "Ann Lee", 2, 2700, false},
      {"20 lines", Lines(droptest::First(Sfdoors(), 20), {}), "John Smith", 2, 2700, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallerRecord = CallerRecordData();
    // The two local rows leave the port out of use, and the rows after them expect a remote
    // caller.
    DropState = DropSession{true, false};
    Put("SFDOORS.DAT", c.file);
    ASSERT_EQ(ReadSpitfire(1, "SFDOORS.DAT"), 0);
    EXPECT_EQ(Name(), c.name);
    EXPECT_EQ(CallerRecord.graphicsMode, c.graphics);
    EXPECT_EQ(CallerRecord.sessionStart, kNoon);
    EXPECT_EQ(CallerRecord.sessionEnd - kNoon, c.allowance);
    EXPECT_EQ(PortInUse() ? 1 : 0, c.local ? 0 : 1);
    // No row changes these flags: the reader sets them the same whatever the file holds.
    EXPECT_TRUE(CallerRecord.sysopAvail && CallerRecord.sysopSnoop && !CallerRecord.sysopAnnoy);
  }
}

// Twenty lines are enough, as the table above shows, and nineteen are not.
TEST_F(SpitfireTest, NineteenLinesFailAndTheFileIsTheOneNamed) {
  Put("sfmain.dat", Lines(droptest::First(Sfdoors(), 19), {}));
  EXPECT_NE(ReadSpitfire(1, "SFMAIN.DAT"), 0);
  Put("sfmess.dat", Lines(Sfdoors(), {{2, "Mess User"}}));
  ASSERT_EQ(ReadSpitfire(1, "SFMESS.DAT"), 0);
  EXPECT_EQ(Name(), "Mess User");
  // SFMAIN and SFMESS files are present at this point, yet the call must fail: the reader does not
  // turn to another Spitfire file when the named one is missing.
  EXPECT_NE(ReadSpitfire(1, "SFFILE.DAT"), 0);
}

}  // namespace
