// The sample drop files that ship in examples/dropfiles import as described
// there.
#include "caller/import.h"
#include "drop_fixture.h"
#include "interp/session.h"

namespace {

using droptest::kNoon;
using droptest::Name;

using ExampleDropFiles = droptest::DropFileTest;

TEST_F(ExampleDropFiles, EveryTypeImports) {
  struct Case {
    const char* type;
    const char* name;
    int32_t start, allowance;
    bool local;
  };
  const Case cases[] = {
      {"SPITFIRE", "John Smith", kNoon, 2700, false},  {"SPITFIREK", "John Smith", kNoon, 2700, false},
      {"SPITFIREM", "John Smith", kNoon, 2700, false}, {"SPITFIREF", "John Smith", kNoon, 2700, false},
      {"GAP", "John Smith", kNoon, 2700, false},       {"WWIV", "John Smith", kNoon, 2700, false},
      {"WILDCAT", "JOHN SMITH", kNoon, 1800, false},   {"PCBOARD", "JOHN SMITH", 11 * 3600, 2700, false},
      {"PCBOARD14", "MARY ANN LEE", kNoon, 3000, true}, {"QBBS", "JOHN SMITH", kNoon, 2700, false},
      {"RBBS", "JOHN SMITH", kNoon, 2700, false},       {"DOOR32", "John Smith", kNoon, 2700, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CallerRecord = CallerRecordData();
    ActivePort = 1;
    SessionConfigData config;
    strcpy(config.bbsTypeWord, c.type);
    strcpy(config.dropFileDir, (std::string(VYX_SOURCE_DIR) + "/examples/dropfiles/" + c.type + "\\").c_str());
    config.capMinutes = 60;
    ImportDropFile(1, config);
    EXPECT_EQ(Name(), c.name);
    EXPECT_EQ(CallerRecord.sessionStart, c.start);
    EXPECT_EQ(CallerRecord.sessionEnd - CallerRecord.sessionStart, c.allowance);
    EXPECT_EQ(ActivePort, c.local ? 0 : 1);
  }
}

// The shapes in which BBSs of today write DOOR32.SYS: LF only, no last line
// end, a lower-case name, a local caller, and the handles of doors on
// standard I/O.
TEST_F(ExampleDropFiles, Door32ShapesImport) {
  struct Case {
    const char* dir;
    bool local;
    int16_t commType;
    int32_t handle;
  };
  const Case cases[] = {
      {"", false, 2, 5},
      {"local/", true, 0, 0},
      {"stdio-handle-0/", false, 2, 0},
      {"stdio-handle-minus1/", false, 2, -1},
      {"stdio-handle-8/", false, 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    CallerRecord = CallerRecordData();
    ActivePort = 1;
    SessionConfigData config;
    strcpy(config.bbsTypeWord, "door32");
    strcpy(config.dropFileDir, (std::string(VYX_SOURCE_DIR) + "/examples/dropfiles/DOOR32/" + c.dir + "\\").c_str());
    config.capMinutes = 60;
    DropFileLine line = ImportDropFile(1, config);
    EXPECT_EQ(Name(), "John Smith");
    EXPECT_EQ(CallerRecord.sessionEnd - CallerRecord.sessionStart, 2700);
    EXPECT_EQ(CallerRecord.graphicsMode, 2);
    EXPECT_EQ(ActivePort, c.local ? 0 : 1);
    EXPECT_TRUE(line.named);
    EXPECT_EQ(line.commType, c.commType);
    EXPECT_EQ(line.handle, c.handle);
  }
}

TEST_F(ExampleDropFiles, SampleConfigurationReads) {
  ASSERT_EQ(chdir(VYX_SOURCE_DIR "/examples/dropfiles"), 0);
  ASSERT_TRUE(ReadSessionConfig());
  EXPECT_STREQ(SessionConfig.bbsTypeWord, "GAP");
  EXPECT_STREQ(SessionConfig.dropFileDir, "C:\\BBS\\NODE1\\");
  EXPECT_EQ(SessionConfig.capMinutes, 60);
}

}  // namespace
