// Session start-up: the local caller, the status text, and the node
// failures that end the program.
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <string>

#include "../support/run_program.h"
#include "console/node_config.h"
#include "console/output.h"
#include "interp/session.h"
#include "interp_fixture.h"
#include "pc/bios/bios.h"
#include "pc/machine/machine.h"

namespace {

using interptest::InterpTest;
using testing::Eq;
using testing::ExitedWithCode;

std::string StatusRow() {
  std::string text;
  for (int c = 0; c < pc::bios::kColumns; ++c)
    text += static_cast<char>(pc::bios::VideoBuffer()[24 * pc::bios::kColumns + c].ch);
  return text;
}

TEST_F(InterpTest, LocalSessionShowsTheLocalCallerAndTheScript) {
  CallerRecord = {};
  StartSession(0, "MENU");
  EXPECT_EQ(ActivePort, 0);
  EXPECT_STREQ(PortDevice, "CON:");
  EXPECT_STREQ(CallerRecord.callerName, "VYX USER");
  std::string want = "VYX USER" + std::string(24, ' ') + "VYX:MENU" + std::string(28, ' ') + "Version 2.00";
  EXPECT_EQ(std::string(StatusText), want);
  EXPECT_EQ(StatusRow(), want);
  EXPECT_EQ(StatusAttr, 0x2F);
  int column, row;
  GetCursor(&column, &row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 23);
  EXPECT_EQ(Out(), "");
}

// A script name longer than the 44 columns from column 36 shows what fits.
TEST_F(InterpTest, LongScriptNameFillsTheStatusTextToItsEnd) {
  StartSession(0, std::string(60, 'N').c_str());
  EXPECT_EQ(std::string(StatusText).substr(32), "VYX:" + std::string(44, 'N'));
  StartSession(0, "");
  EXPECT_EQ(std::string(StatusText).substr(32, 8), "VYX:    ");
}

class NodeStartTest : public InterpTest {
 protected:
  testsupport::Scratch dir;
};

// The child shows at its end how many seconds of machine time it ran (to
// the nearest second, as timer ticks fall), so the pause before the end is
// seen.
void ShowSecondsAtExit() {
  pc::AtExit([] {
    std::string text = "<" + std::to_string((pc::Now() + 500000000) / 1000000000) + "s>";
    pc::dos::WriteStdout(text.data(), text.size());
  });
}

TEST_F(NodeStartTest, NodeFailuresGoToStandardOutputAndEnd) {
  dir.Write("NODES.BBS", "COM1\r\nCOMX\r\n");
  auto start = [&](int node) {
    if (chdir(dir.path().c_str()) != 0) _exit(99);
    pc::dos::SetEnv("YEX", nullptr);
    ShowSecondsAtExit();
    StartSession(static_cast<int16_t>(node), "");
  };
  EXPECT_EXIT(start(3), ExitedWithCode(255), Eq("Error - Illegal node number\n\n<5s>"));
  EXPECT_EXIT(start(2), ExitedWithCode(255), Eq("Error - Illegal port name\n\n<5s>"));
  EXPECT_EXIT(
      {
        if (chdir("/") != 0) _exit(99);
        pc::dos::SetEnv("YEX", nullptr);
        ShowSecondsAtExit();
        StartSession(1, "");
      },
      ExitedWithCode(255), Eq("Error - Can't open node id file\n\n<5s>"));
}

// The second try with the YEX directory finds the node file; the prefix is
// empty again afterwards.
TEST_F(NodeStartTest, NodeFileFoundInTheYexDirectory) {
  dir.Write("NODES.BBS", "COM1\r\nCOMX\r\n");
  EXPECT_EXIT(
      {
        if (chdir("/") != 0) _exit(99);
        pc::dos::SetEnv("YEX", dir.path().c_str());
        StartSession(2, "");
      },
      ExitedWithCode(255), Eq("Error - Illegal port name\n\n"));
}

}  // namespace
