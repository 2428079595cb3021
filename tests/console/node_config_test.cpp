// Tests of the node and port configuration: NODES.BBS, PORTS.BBS and the
// release and re-taking of the port.
#include "console/node_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "caller/bbs_dir.h"
#include "caller/caller_record.h"
#include "pc/door/test_machine.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "serial/driver.h"
#include "tests/support/scratch_dir.h"

namespace {

class NodeConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::test::BuildMachine();
    ResetSerialDriverForTest();
    ResetNodeConfigForTest();
    CallerRecord = CallerRecordData{};
    // The directory prefix as the system keeps it: ending in a backslash.
    std::snprintf(BbsDir, sizeof(BbsDir), "%s\\", dir_.c_str());
  }
  void TearDown() override {
    ReleasePort();
    BbsDir[0] = '\0';
  }
  void Write(const char* name, const std::string& text) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << text;
  }
  testsupport::Scratch scratch_{"vyx_nodecfg"};
  std::string dir_ = scratch_.path();
};

struct NodeCase {
  const char* nodes;
  int16_t node;
  int16_t code;
  int16_t activePort;
  bool open;
};

// Without PORTS.BBS: COM1 to COM4 open with the built-in settings.
TEST_F(NodeConfigTest, NodeFilePortWords) {
  const std::string longLine1 = "COM1" + std::string(250, ' ') + "\r\nCOM0\r\n";  // 254 characters
  const std::string longLine2 = "COM1" + std::string(251, ' ') + "\r\nCOM0\r\n";  // 255: two lines
  const NodeCase cases[] = {
      {"COM2\r\n", 1, 0, 2, true},
      {"COM12\r\n", 1, 0, 2, true},          // only the last character counts
      {"com4 and the rest\r\n", 1, 0, 4, true},
      {"COM3\tx\r\n", 1, 0, 3, true},
      {"COMX\r\n", 1, -3, 0, false},
      {"COM0\r\n", 1, 0, 0, false},          // local node
      {"com0a\r\n", 1, 0, 0, false},
      {" COM1\r\n", 1, -3, 0, false},        // leading blank: empty word
      {"\r\n", 1, -3, 0, false},
      {"COM\r\n", 1, -3, 0, false},
      {"COM10\r\n", 1, -3, 0, false},
      {"COM9\r\n", 1, -3, 9, false},         // eight ports only
      {"XCOM1\r\n", 1, -3, 1, false},
      {"COM5\r\n", 1, -13, 5, false},        // no settings without PORTS.BBS
      {"COM8\r\n", 1, -13, 8, false},
      {"COM0\r\nCOMX\r\n", 0, 0, 0, false},  // node 0 reads line 1
      {"COM0\r\nCOMX\r\n", 2, -3, 0, false},
      {"COM0\r\nCOM1\r\n", 3, -2, 0, false},
      {"COM0\r\nCOM1\r\n", -7, -2, 0, false},
      {"", 1, -2, 0, false},
      {"COM0\x1A" "COM1\r\n", 2, -2, 0, false},  // Ctrl-Z ends the text
      {longLine1.c_str(), 2, 0, 0, false},
      {longLine2.c_str(), 2, -3, 0, false},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(std::string("node ") + std::to_string(c.node) + " in: " + c.nodes);
    ResetSerialDriverForTest();
    ResetNodeConfigForTest();
    Write("NODES.BBS", c.nodes);
    EXPECT_EQ(OpenNodePort(c.node), c.code);
    EXPECT_EQ(ActivePort, c.activePort);
    if (c.code != -2) {
      EXPECT_EQ(NodePort, c.activePort);
    }
    EXPECT_EQ(PortIsOpen(), c.open);
    EXPECT_EQ(SerialIsOpen(), c.open);
    ReleasePort();
  }
}

TEST_F(NodeConfigTest, MissingNodeFileAndNoPort) {
  ActivePort = NodePort = 3;
  EXPECT_EQ(OpenNodePort(-1), 0);  // no port at all: no file is needed
  EXPECT_EQ(ActivePort, 0);
  EXPECT_EQ(NodePort, 0);
  EXPECT_FALSE(CallerRecord.sysopSnoop);

  EXPECT_EQ(OpenNodePort(1), -1);
  EXPECT_TRUE(CallerRecord.sysopSnoop);

  // Present but not readable: the same.
  Write("NODES.BBS", "COM1\r\n");
  pc::test::FailNth(pc::test::DosOp::Open, 1, pc::dos::kTooManyOpenFiles);
  EXPECT_EQ(OpenNodePort(1), -1);
  EXPECT_FALSE(SerialIsOpen());
}

// A ports file that cannot be opened is as good as none.
TEST_F(NodeConfigTest, UnreadablePortsFileKeepsBuiltInSettings) {
  Write("NODES.BBS", "COM3\r\n");
  Write("PORTS.BBS", "COM3 2F8 IRQ3 PORT NONE NO\r\n");
  pc::test::FailNth(pc::test::DosOp::Open, 2, pc::dos::kTooManyOpenFiles);
  EXPECT_EQ(OpenNodePort(1), 0);
  EXPECT_EQ(PortTable[3].status, 1);
  EXPECT_EQ(PortTable[3].access, ACCESS_INTR);
  EXPECT_TRUE(SerialIsOpen());
}

struct PortsCase {
  const char* ports;
  int16_t code;
};

TEST_F(NodeConfigTest, PortsFileCodes) {
  // A line of 128 characters leaves only its line end as a second line; one
  // of 129 leaves a field.
  const std::string comment128 = ";" + std::string(127, 'x') + "\r\nCOM2 2F8 IRQ3 INTR HARD NO\r\n";
  const std::string comment129 = ";" + std::string(128, 'x') + "\r\nCOM2 2F8 IRQ3 INTR HARD NO\r\n";
  const PortsCase cases[] = {
      {"COM2 2F8 IRQ3 INTR HARD NO\r\n", 0},
      {"  COM2\t2F8  IRQ3\tINTR HARD NO", 0},
      {"COM2 2F8 IRQ3 INTR HARD NO ; trailing comment\r\n", 0},
      {"COM2 2F8 IRQ3 INTR HARD NO ;\r\n", 0},
      {"; comment\r\n\r\n   ; indented comment\r\nCOM2 2F8 IRQ3 INTR HARD NO\r\n", 0},
      {"COM2 2F8 IRQ3 INTR HARD NO\r\n\x1A" "garbage\r\n", 0},
      {comment128.c_str(), 0},
      {comment129.c_str(), -4},                    // the rest is a line of its own
      {"COM2 2F8 IRQ3 INTR HARD NO \r\n", -4},      // blanks give an empty seventh field
      {"COM2 2F8 IRQ3 INTR HARD NO extra\r\n", -4},
      {"COM2 2F8 IRQ3 INTR HARD\r\n", -4},
      {"   \r\n", -4},
      {"COM9 2F8 IRQ3 INTR HARD NO\r\n", -5},
      {"COM22 2F8 IRQ3 INTR HARD NO\r\n", -5},
      {"LPT2 2F8 IRQ3 INTR HARD NO\r\n", -5},
      {"COM2 2F8G IRQ3 INTR HARD NO\r\n", -6},
      {"COM2 12F80 IRQ3 INTR HARD NO\r\n", -6},
      {"COM2 0x2F IRQ3 INTR HARD NO\r\n", -6},
      {"COM2 2F8 IRQ8 INTR HARD NO\r\n", -7},
      {"COM2 2F8 IRQ INTR HARD NO\r\n", -7},
      {"COM2 2F8 IRQ3 SERIAL HARD NO\r\n", -8},
      {"COM2 2F8 IRQ3 INTR XON NO\r\n", -9},
      {"COM2 2F8 IRQ3 INTR HARD MAYBE\r\n", -10},
      {"COM2 2F8 IRQ3 INTR HARD NO\r\ncom2 3e8 irq4 port none yes\r\n", -11},
      {"; nothing but comments\r\n\r\n  ; and blanks\r\n", -12},
      {"", -12},
  };
  for (const PortsCase& c : cases) {
    SCOPED_TRACE(std::string("PORTS.BBS: ") + c.ports);
    ResetSerialDriverForTest();
    ResetNodeConfigForTest();
    Write("NODES.BBS", "COM2\r\n");
    Write("PORTS.BBS", c.ports);
    EXPECT_EQ(OpenNodePort(1), c.code);
    EXPECT_EQ(ActivePort, 2);
    EXPECT_EQ(PortIsOpen(), c.code == 0);
    ReleasePort();
  }
}

TEST_F(NodeConfigTest, PortsFileFillsTheTableInAnyCase) {
  Write("NODES.BBS", "COM6\r\n");
  Write("PORTS.BBS",
        "com6 ffff irq7 port both yes\r\n"
        "COM1 2e8 IRQ0 bios soft No ; a comment that is not read\r\n");
  EXPECT_EQ(OpenNodePort(1), 0);
  const PortConfig com6 = PortTable[6];
  EXPECT_EQ(com6.status, 2);
  EXPECT_EQ(static_cast<uint16_t>(com6.base), 0xFFFF);
  EXPECT_EQ(com6.irq, 7);
  EXPECT_EQ(com6.access, ACCESS_PORT);
  EXPECT_EQ(com6.flow, FLOW_BOTH);
  EXPECT_EQ(com6.chain, 1);
  const PortConfig com1 = PortTable[1];
  EXPECT_EQ(com1.status, 2);
  EXPECT_EQ(com1.base, 0x2E8);
  EXPECT_EQ(com1.irq, 0);
  EXPECT_EQ(com1.access, ACCESS_BIOS);
  EXPECT_EQ(com1.flow, FLOW_SOFT);
  EXPECT_EQ(com1.chain, 0);
  // Untouched entries keep the built-in settings.
  EXPECT_EQ(PortTable[2].status, 1);
  EXPECT_EQ(PortTable[2].base, 0x2F8);
  EXPECT_EQ(PortTable[5].status, 0);
}

TEST_F(NodeConfigTest, BadLineKeepsEarlierEntries) {
  Write("NODES.BBS", "COM3\r\n");
  Write("PORTS.BBS", "COM3 3E8 IRQ4 PORT NONE NO\r\nCOM4 2E8 IRQ3 INTR HARD\r\n");
  EXPECT_EQ(OpenNodePort(1), -4);
  EXPECT_EQ(PortTable[3].status, 2);
  EXPECT_EQ(PortTable[3].access, ACCESS_PORT);
  EXPECT_EQ(PortTable[4].status, 1);
  EXPECT_FALSE(SerialIsOpen());
}

// The table is filled once per run: a second reading finds its own ports.
TEST_F(NodeConfigTest, SecondCallSeesThePortsOfTheFirst) {
  Write("NODES.BBS", "COM2\r\n");
  Write("PORTS.BBS", "COM2 2F8 IRQ3 PORT NONE NO\r\n");
  EXPECT_EQ(OpenNodePort(1), 0);
  ReleasePort();
  EXPECT_EQ(OpenNodePort(1), -11);
  EXPECT_EQ(ActivePort, 2);
  EXPECT_FALSE(PortIsOpen());
}

TEST_F(NodeConfigTest, ReleaseAndReacquire) {
  // Nothing open: release only makes the session local; a local node is not
  // reacquired.
  ActivePort = 4;
  ReleasePort();
  EXPECT_EQ(ActivePort, 0);
  EXPECT_EQ(ReacquirePort(), 0);
  EXPECT_EQ(ActivePort, 0);
  EXPECT_FALSE(SerialIsOpen());

  Write("NODES.BBS", "COM1\r\n");
  ASSERT_EQ(OpenNodePort(1), 0);
  EXPECT_TRUE(SerialIsOpen());
  ReleasePort();
  EXPECT_EQ(ActivePort, 0);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_FALSE(SerialIsOpen());
  EXPECT_EQ(ReacquirePort(), 0);
  EXPECT_EQ(ActivePort, 1);
  EXPECT_TRUE(PortIsOpen());
  EXPECT_TRUE(SerialIsOpen());
  // A local caller from the drop file: the port stays open until the first
  // DOS command releases it, and the session stays local from then on, so a
  // caller at the BBS's console never meets a line without carrier.
  ActivePort = 0;
  ReleasePort();
  EXPECT_FALSE(SerialIsOpen());
  EXPECT_EQ(ReacquirePort(), 0);
  EXPECT_EQ(ActivePort, 0);
  EXPECT_FALSE(PortIsOpen());
  ReleasePort();
  EXPECT_EQ(ReacquirePort(), 0);
  EXPECT_EQ(ActivePort, 0);
}

TEST_F(NodeConfigTest, IllegalPortNumberIsNeverReacquired) {
  Write("NODES.BBS", "COM9\r\n");
  EXPECT_EQ(OpenNodePort(1), -3);
  EXPECT_EQ(NodePort, 9);
  EXPECT_EQ(ReacquirePort(), 0);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_FALSE(SerialIsOpen());
}

pc::Isr originalVector;

// The open port is given back when the process ends, on every end.
TEST_F(NodeConfigTest, PortIsReleasedAtExit) {
  Write("NODES.BBS", "COM1\r\n");
  EXPECT_EXIT(
      {
        originalVector = pc::GetVector(8 + 4);
        // Registered first, so it runs after ReleasePort.
        pc::AtExit([] {
          bool restored = pc::GetVector(8 + 4) == originalVector && pc::In(0x21) == 0xF8 &&
                          ActivePort == 0 && !SerialIsOpen();
          const char* text = restored ? "restored\n" : "still taken\n";
          pc::dos::WriteStderr(text, std::strlen(text));
        });
        if (OpenNodePort(1) != 0 || pc::GetVector(8 + 4) == originalVector ||
            (pc::In(0x21) & 0x10)) {
          pc::Exit(1);
        }
        ReleasePort();
        ReacquirePort();  // taken again: still given back at exit
        pc::Exit(0);
      },
      ::testing::ExitedWithCode(0), "restored");
}

}  // namespace
