// Console output: the local echo with its scrolling window and bell rule,
// the erasing backspace, the format buffer's cut, and the status line.
#include <gtest/gtest.h>

#include <string>

#include "caller/caller_record.h"
#include "console/node_config.h"
#include "console/output.h"
#include "pc/bios/bios.h"
#include "pc/door/test_machine.h"
#include "pc/local/local_console.h"
#include "pc/machine/machine.h"
#include "serial/driver.h"
#include "tests/console/caller_line.h"
#include "tests/support/fresh_session.h"

namespace {

// Drives the console output calls on a test machine and compares what arrives in the captured
// local output, the cells of the video buffer and, for a connected caller, the scripted line.
// ActivePort decides whether a session is local or remote, and sysopSnoop whether a remote one
// also shows on the local screen. Captured output accumulates, so a test with several steps clears
// it between them.
class OutputTest : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetSession();
    pc::console::Captured().clear();
  }
  void TearDown() override { ActivePort = 0; }
  std::string Out() { return pc::console::Captured(); }
  std::string Row(int row) {
    std::string text;
    for (int c = 0; c < pc::bios::kColumns; ++c)
      text += static_cast<char>(pc::bios::VideoBuffer()[row * pc::bios::kColumns + c].ch);
    return text;
  }
  uint8_t Attr(int row, int column) { return pc::bios::VideoBuffer()[row * pc::bios::kColumns + column].attr; }
};

TEST_F(OutputTest, BackspaceErasesThroughSendCharOnly) {
  SendChar('a');
  SendChar(8);
  PutChar(8);
  // SendChar turns 8 into backspace, space, backspace; PutChar passes on the bare backspace, which
  // is the last one here.
  EXPECT_EQ(Out(), "a\b \b\b");
}

// Only values are formatted; a text past 511 characters is cut there.
TEST_F(OutputTest, SendTextFormatsAndCutsAtTheBuffer) {
  SendText("%s=%d %ld|", "100%", -5, 70000L);
  EXPECT_EQ(Out(), "100%=-5 70000|");
  pc::console::Captured().clear();
  SendText("%s", std::string(700, 'x').c_str());
  EXPECT_EQ(Out(), std::string(511, 'x'));
}

TEST_F(OutputTest, BellSoundsLocallyOnlyInALocalSession) {
  SendChar(7);
  EXPECT_EQ(Out(), "\a");
  pc::console::Captured().clear();
  ActivePort = 1;
  CallerRecord.sysopSnoop = true;
  SendText("a\ab");
  EXPECT_EQ(Out(), "ab");
}

TEST_F(OutputTest, RemoteSessionWithoutSnoopLeavesTheLocalScreen) {
  ActivePort = 1;
  CallerRecord.sysopSnoop = false;
  // The cursor is placed first so that the CR LF below would move it if the text reached the local
  // screen.
  SetCursor(5, 5);
  SetStatusLine("hidden", 15, 2);
  DrawStatusLine();
  SendText("text\r\n");
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(Row(24), std::string(80, ' '));
  int column, row;
  GetCursor(&column, &row);
  EXPECT_EQ(column, 5);
  EXPECT_EQ(row, 5);
}

TEST_F(OutputTest, LineFeedScrollsTheWindowAndKeepsTheStatusLine) {
  SetStatusLine("STATUS", 15, 2);
  DrawStatusLine();
  // From row 3 the line feed goes straight to column 0 of row 23, the last row above the status
  // line.
  SetCursor(7, 3);
  SendText("\n");
  int column, row;
  GetCursor(&column, &row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 23);
  EXPECT_EQ(Row(24).substr(0, 7), "STATUS ");
  // Background 2 in the high four bits and foreground 15 in the low four give 0x2F.
  EXPECT_EQ(Attr(24, 0), 0x2F);
}

TEST_F(OutputTest, StatusLineDrawsEightyCellsAndPutsTheCursorBack) {
  // 4 + 72 + 4 characters fill the 80 columns exactly, so a lost or shifted cell shows at the
  // right edge.
  std::string text = "JOHN" + std::string(72, ' ') + "1234";
  SetStatusLine(text.c_str(), 15, 2);
  EXPECT_EQ(StatusAttr, 0x2F);
  SetCursor(12, 10);
  DrawStatusLine();
  EXPECT_EQ(Row(24), text);
  EXPECT_EQ(Attr(24, 79), 0x2F);
  int column, row;
  GetCursor(&column, &row);
  EXPECT_EQ(column, 12);
  EXPECT_EQ(row, 10);
  // A cursor standing on the status row is not put back there: it keeps its column but moves up to
  // row 23.
  SetCursor(9, 24);
  DrawStatusLine();
  GetCursor(&column, &row);
  EXPECT_EQ(column, 9);
  EXPECT_EQ(row, 23);
}

TEST_F(OutputTest, ScreenAndCursorServices) {
  SetStatusLine("S", 15, 2);
  DrawStatusLine();
  ClearLocalScreen();
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(Attr(24, 0), 0x07);
  CursorOff();
  EXPECT_FALSE(pc::bios::CursorVisible());
  CursorOn();
  uint8_t start, end;
  pc::bios::GetCursorShape(&start, &end);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 7);
}

TEST_F(OutputTest, LocalKeyIsReportedFirst) {
  EXPECT_EQ(InputWaiting(), 0);
  pc::test::QueueKey('k');
  EXPECT_EQ(LocalKeyWaiting(), 1);
  // The value tells the source: 1 is a local key, while RemoteCharWaiting reports 2 for the
  // caller's line.
  EXPECT_EQ(InputWaiting(), 1);
}

// A text goes to the caller as its characters one by one would, backspaces
// erasing on both screens, whether the driver takes it whole or (CTS held
// back) character by character.
TEST_F(OutputTest, ATextReachesBothScreensAsItsCharactersWould) {
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "taken whole" : "character by character");
    // The second round needs a fresh session and an empty capture of its own, so the fixture's
    // set-up is run again by hand.
    SetUp();
    pc::test::ScriptedLine* line = ConnectCaller();
    CallerRecord.sysopSnoop = true;
    if (!whole) {
      line->SetCts(false);
      // The clock counts nanoseconds, so CTS returns after 5 ms: the text meets a held line but
      // can still be finished.
      line->SetCts(true, pc::Now() + 5000000);
    }
    pc::Pause();
    SendText("%s", "ab\bc\r\n");
    EXPECT_EQ(SerialDrain(), 0);
    EXPECT_EQ(line->Output(), "ab\b \bc\r\n");
    EXPECT_EQ(Out(), "ab\b \bc\r\n");
    // ConnectCaller overwrites the driver's state without closing the port, so it is closed before
    // the next round.
    SerialClose();
  }
}

}  // namespace

