// The sample drop files that ship in examples/dropfiles import as described
// there.
#include "caller/import.h"
#include "drop_fixture.h"
#include "interp/session.h"

namespace {

using droptest::kNoon;
using droptest::Name;

using ExampleDropFiles = droptest::DropFileTest;

// Imports the sample directory of each type word and compares name, start, allowance and port with
// the row. A local caller is recognised by the import setting ActivePort to 0.
TEST_F(ExampleDropFiles, EveryTypeImports) {
  struct Case {
    const char* type;
    const char* name;
    int32_t start, allowance;
    bool local;
  };
  // Start and allowance are in seconds: 2700 is 45 minutes. The PCBOARD row starts at 11:00
  // because that layout carries its own start time, while the others start at the clock's noon.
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
    // Both resets are needed between rows. The PCBOARD14 row leaves ActivePort at 0, and with no
    // port the import reads nothing, so QBBS after it would see an empty record.
    CallerRecord = CallerRecordData();
    ActivePort = 1;
    SessionConfigData config;
    strcpy(config.bbsTypeWord, c.type);
    strcpy(config.dropFileDir, (std::string(VYX_SOURCE_DIR) + "/examples/dropfiles/" + c.type + "\\").c_str());
    // The cap of 3600 seconds lies above the longest allowance in the table, 3000, so the
    // differences checked below come from the drop files and not from the cap.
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
    const char* file;
    bool local;
    int16_t commType;
    int32_t handle;
  };
  const Case cases[] = {
      {"DOOR32.SYS", false, 2, 5},
      {"local/DOOR32.SYS", true, 0, 0},
      {"stdio-handle-0/DOOR32.SYS", false, 2, 0},
      {"stdio-handle-minus1/DOOR32.SYS", false, 2, -1},
      {"stdio-handle-8/door32.sys", false, 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CallerRecord = CallerRecordData();
    ActivePort = 1;
    // Copied as it is, name included, into a directory short enough for
    // any source tree: a drop-file path holds 79 characters.
    std::ifstream sample(std::string(VYX_SOURCE_DIR) + "/examples/dropfiles/DOOR32/" + c.file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    // A stream that failed to open yields no bytes, so a wrong sample path stops the test here
    // instead of handing an empty drop file to the import.
    ASSERT_FALSE(bytes.empty());
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so "DOOR32.SYS" is kept whole;
    // "stdio-handle-8/door32.sys" becomes "door32.sys".
    std::string name = std::string(c.file).substr(std::string(c.file).rfind('/') + 1);
    // Both spellings go, since names are matched without regard to case: the upper-case file of
    // the row before could otherwise be read in place of door32.sys.
    unlink((dir_ + "/DOOR32.SYS").c_str());
    unlink((dir_ + "/door32.sys").c_str());
    Put(name, bytes);
    SessionConfigData config;
    strcpy(config.bbsTypeWord, "door32");
    strcpy(config.dropFileDir, (dir_ + "\\").c_str());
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
