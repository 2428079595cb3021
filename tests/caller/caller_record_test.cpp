// The caller record: the local and default callers and the trimmed name.
#include <gtest/gtest.h>

#include <string>

#include "caller/caller_record.h"
#include "console/node_config.h"
#include "pc/door/test_machine.h"

namespace {

// Checks how the caller record is filled for a local and a default caller, and how a name passes
// from the padded field through FinishCallerName into callerName. Each test starts at noon with an
// empty record and ActivePort 3, so a call that changes the port, or leaves it alone, shows in the
// result.
class CallerRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    pc::test::BuildMachine();  // noon
    CallerRecord = {};
    ActivePort = 3;
  }
  void TearDown() override { ActivePort = 0; }
};

TEST_F(CallerRecordTest, LocalCallerTouchesNothingElse) {
  SetLocalPort();
  SetLocalCaller();
  FinishCallerName();
  EXPECT_EQ(ActivePort, 0);
  EXPECT_STREQ(PortDevice, "CON:");
  // The padded name is 31 characters wide: 8 for the text and 23 spaces.
  EXPECT_EQ(std::string(CallerRecord.paddedName), "VYX USER" + std::string(23, ' '));
  EXPECT_STREQ(CallerRecord.callerName, "VYX USER");
  EXPECT_FALSE(CallerRecord.sysopSnoop);
  EXPECT_EQ(CallerRecord.graphicsMode, 0);
  EXPECT_EQ(CallerRecord.sessionEnd, 0);
}

TEST_F(CallerRecordTest, DefaultCallerHasTenMinutesOnTheNodesPort) {
  SetDefaultCaller();
  EXPECT_EQ(ActivePort, 3);
  EXPECT_TRUE(CallerRecord.sysopAvail);
  EXPECT_TRUE(CallerRecord.sysopSnoop);
  EXPECT_FALSE(CallerRecord.sysopAnnoy);
  EXPECT_EQ(CallerRecord.graphicsMode, 2);
  EXPECT_EQ(CallerRecord.importTime, 12 * 3600);
  EXPECT_EQ(CallerRecord.sessionStart, 12 * 3600);
  // Ten minutes from noon: 43200 + 600 = 43800 seconds.
  EXPECT_EQ(CallerRecord.sessionEnd, 12 * 3600 + 600);
}

TEST_F(CallerRecordTest, NamesArePaddedCutAndTrimmed) {
  const struct {
    std::string text;
    int max;
    std::string name;
  } cases[] = {
      {"JOHN SMITH", 31, "JOHN SMITH"},
      {"     ", 31, ""},
      {" LEADING  SPACE ", 31, " LEADING  SPACE"},
      {std::string(40, 'n'), 31, std::string(31, 'n')},
      {std::string(40, 'n'), 99, std::string(31, 'n')},
      {"ABCDEFGH", 4, "ABCD"},
      {"CUT\r\nHERE", 31, "CUT"},
      {"", 31, ""},
  };
  for (const auto& c : cases) {
    // The record is not cleared between cases, so the empty text also shows that the earlier name
    // is gone. A max of 99 still cuts at 31.
    SetPaddedName(c.text.c_str(), c.max);
    EXPECT_EQ(std::string(CallerRecord.paddedName).size(), 31u) << c.text;
    FinishCallerName();
    EXPECT_EQ(std::string(CallerRecord.callerName), c.name) << c.text;
  }
}

}  // namespace
