// DOOR32.SYS as the BBSs of today write it for native doors.
#include "caller/readers.h"
#include "drop_fixture.h"

namespace {

using droptest::kNoon;
using droptest::Lines;
using droptest::Name;

// The eleven lines: comm type, handle, speed, BBS, record, real name, alias,
// security, minutes left, emulation, node.
std::vector<std::string> Door32() {
  return {"2", "5", "38400", "Example BBS", "1", "John Smith", "Johnny", "100", "45", "1", "1"};
}

using Door32SysTest = droptest::DropFileTest;

TEST_F(Door32SysTest, ReadsNameMinutesEmulationAndTheCallersLine) {
  struct Case {
    const char* what;
    std::string file;
    const char* name;
    int32_t allowance;
    int16_t graphics;
    bool local;
    int16_t commType;
    int32_t handle;
  };
  const std::string longName(40, 'N');
  // Comm type 0 makes the caller local; 1 and 2 keep the port in use. Emulation 0 gives graphics
  // mode 0, and the other values tried (1, 2 and 4) give 2. The handle is read as a signed number
  // after leading spaces, so " 7" is 7 and "-1" is passed on as -1 without failing the read.
  // Minutes without digits count as 0, and an empty real name stays empty rather than falling back
  // to the alias.
  const Case cases[] = {
      {"CR LF, a socket", Lines(Door32(), {}), "John Smith", 2700, 2, false, 2, 5},
      {"LF only, no last end", Lines(Door32(), {}, "\n", false), "John Smith", 2700, 2, false, 2, 5},
      {"local comm type", Lines(Door32(), {{1, "0"}, {2, "0"}}), "John Smith", 2700, 2, true, 0, 0},
      {"serial handle", Lines(Door32(), {{1, "1"}, {2, " 7"}}), "John Smith", 2700, 2, false, 1, 7},
      {"handle -1", Lines(Door32(), {{2, "-1"}}), "John Smith", 2700, 2, false, 2, -1},
      {"ASCII is plain", Lines(Door32(), {{10, "0"}}), "John Smith", 2700, 0, false, 2, 5},
      {"Avatar is colour", Lines(Door32(), {{10, "2"}}), "John Smith", 2700, 2, false, 2, 5},
      {"full graphics is colour", Lines(Door32(), {{10, "4"}}), "John Smith", 2700, 2, false, 2, 5},
      {"name cut at 31", Lines(Door32(), {{6, longName}}), "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", 2700, 2, false, 2, 5},
      {"no minutes", Lines(Door32(), {{9, "none"}}), "John Smith", 0, 2, false, 2, 5},
      {"the alias is not the name", Lines(Door32(), {{6, ""}}), "", 2700, 2, false, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallerRecord = CallerRecordData();
    DropState = DropSession{true, false};
    Put("door32.sys", c.file);
    // A new line object for each case makes sure that named, commType and handle come from this
    // read and not from the case before.
    DropFileLine line;
    ASSERT_EQ(ReadDoor32Sys(1, &line), 0);
    EXPECT_TRUE(CallerRecord.sysopSnoop);
    EXPECT_TRUE(CallerRecord.sysopAvail);
    EXPECT_FALSE(CallerRecord.sysopAnnoy);
    EXPECT_EQ(Name(), c.name);
    EXPECT_EQ(CallerRecord.importTime, kNoon);
    EXPECT_EQ(CallerRecord.sessionEnd - CallerRecord.sessionStart, c.allowance);
    EXPECT_EQ(CallerRecord.graphicsMode, c.graphics);
    EXPECT_EQ(PortInUse() ? 1 : 0, c.local ? 0 : 1);
    // The line counts as named for a local caller too, so code that uses it must look at commType
    // to tell whether there is a connection.
    EXPECT_TRUE(line.named);
    EXPECT_EQ(line.commType, c.commType);
    EXPECT_EQ(line.handle, c.handle);
  }
}

TEST_F(Door32SysTest, TenLinesFailAndNoPortReadsNothing) {
  std::vector<std::string> lines = Door32();
  lines.pop_back();
  Put("DOOR32.SYS", Lines(lines, {}));
  DropFileLine line;
  EXPECT_NE(ReadDoor32Sys(1, &line), 0);
  // With the port in use, a missing file is a failure just as a short one is.
  unlink((dir_ + "/DOOR32.SYS").c_str());
  EXPECT_NE(ReadDoor32Sys(1, &line), 0);

  // With no port in use the reader returns 0 although the file is gone. Success therefore does not
  // prove that a caller was read; named stays false in that case.
  DropState = DropSession{};
  line = DropFileLine();
  EXPECT_EQ(ReadDoor32Sys(1, &line), 0);
  EXPECT_FALSE(line.named);
  EXPECT_EQ(Name(), "");
}

}  // namespace
