// DOOR.SYS as GAP and the BBSs that share its layout write it.
#include "caller/readers.h"
#include "drop_fixture.h"

namespace {

using droptest::kNoon;
using droptest::Lines;
using droptest::Name;

// The first 31 lines of a real DOOR.SYS; extended versions have 52 or 55.
std::vector<std::string> DoorSys(int count = 31) {
  std::vector<std::string> lines = {"COM1:", "19200", "8", "1", "19200", "Y", "Y", "Y", "Y", "John Smith",
                                    "Springfield, IL", "555 555-1212", "555 555-1212", "SECRET", "100", "12",
                                    "12/21/26", "2700", "45", "GR", "23", "Y", "1,2,3", "1", "12/31/99", "12",
                                    "Z", "0", "0", "0", "9999"};
  // Adds filler up to the wanted length: none for 31, X32 to X52 for 52. The reader must accept
  // the longer layouts without using the extra lines.
  for (int i = 32; i <= count; ++i) lines.push_back("X" + std::to_string(i));
  return lines;
}

using DoorSysTest = droptest::DropFileTest;

TEST_F(DoorSysTest, ReadsFlagsNameSecondsAndGraphics) {
  struct Case {
    const char* what;
    std::string file;
    bool snoop, avail;
    const char* name;
    int32_t allowance;
    int16_t graphics;
    bool local;
  };
  const Case cases[] = {
      {"31 lines", Lines(DoorSys(), {}), true, true, "John Smith", 2700, 2, false},
      {"52 lines LF only", Lines(DoorSys(52), {}, "\n"), true, true, "John Smith", 2700, 2, false},
      {"55 lines, no last end", Lines(DoorSys(55), {}, "\r\n", false), true, true, "John Smith", 2700, 2, false},
      {"display N", Lines(DoorSys(), {{6, "N"}}), false, true, "John Smith", 2700, 2, false},
      {"flags lower case after spaces", Lines(DoorSys(), {{6, "  y"}, {8, " n"}}), true, false, "John Smith", 2700, 2,
       false},
      {"name after spaces", Lines(DoorSys(), {{10, "   Mary Ann Lee"}}), true, true, "Mary Ann Lee", 2700, 2, false},
      {"seconds with a point", Lines(DoorSys(), {{18, " 3600.9"}}), true, true, "John Smith", 3600, 2, false},
      {"negative seconds", Lines(DoorSys(), {{18, "-60"}}), true, true, "John Smith", -60, 2, false},
      {"gr lower case is plain", Lines(DoorSys(), {{20, "gr"}}), true, true, "John Smith", 2700, 0, false},
      {"NG is plain", Lines(DoorSys(), {{20, "NG"}}), true, true, "John Smith", 2700, 0, false},
      {"GR after spaces", Lines(DoorSys(), {{20, "  GR"}}), true, true, "John Smith", 2700, 2, false},
      {"COM0: is the console", Lines(DoorSys(), {{1, "COM0:"}}), true, true, "John Smith", 2700, 2, true},
      {"com0 lower case", Lines(DoorSys(), {{1, "com0"}}), true, true, "John Smith", 2700, 2, true},
      {"COM10: is a port", Lines(DoorSys(), {{1, "COM10:"}}), true, true, "John Smith", 2700, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallerRecord = CallerRecordData();
    // The COM0 cases take the port out of use, so without this reset the COM10: case after them
    // would look local.
    DropState = DropSession{true, false};
    Put("DOOR.SYS", c.file);
    ASSERT_EQ(ReadDoorSys(1), 0);
    EXPECT_EQ(CallerRecord.sysopSnoop, c.snoop);
    EXPECT_EQ(CallerRecord.sysopAvail, c.avail);
    EXPECT_FALSE(CallerRecord.sysopAnnoy);
    EXPECT_EQ(Name(), c.name);
    EXPECT_EQ(CallerRecord.importTime, kNoon);
    // The difference is signed: -60 puts the end of the session a minute before its start, and the
    // reader does not raise it to 0.
    EXPECT_EQ(CallerRecord.sessionEnd - CallerRecord.sessionStart, c.allowance);
    EXPECT_EQ(CallerRecord.graphicsMode, c.graphics);
    EXPECT_EQ(PortInUse() ? 1 : 0, c.local ? 0 : 1);
  }
}

// One line short of 31 fails although the lines that carry values are all there; an empty file
// fails in the same way.
TEST_F(DoorSysTest, ThirtyLinesFail) {
  std::vector<std::string> lines = DoorSys();
  lines.pop_back();
  Put("door.sys", Lines(lines, {}));
  EXPECT_NE(ReadDoorSys(1), 0);
  Put("door.sys", "");
  EXPECT_NE(ReadDoorSys(1), 0);
}

}  // namespace
