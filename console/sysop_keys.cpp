// Sysop keys and chat: the function keys of the local keyboard during a
// remote session, and the chat between sysop and caller.
#include "console/sysop_keys.h"

#include <cstdio>
#include <string>

#include "caller/caller_record.h"
#include "console/monitor.h"
#include "console/node_config.h"
#include "console/output.h"
#include "console/session_clock.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/dos/time_of_day.h"
#include "pc/machine/machine.h"
#include "pc/sysop/session_log.h"
#include "serial/port_ops.h"

// Handles the local keyboard while a caller is connected and runs the two-way chat. SysopKey acts
// on function keys and returns 0 for those it consumes, or the key's low seven bits otherwise. F10
// enters Chat, which itself reads local keys through SysopKey, so InChat guards against nesting.
// Chat sends each character out first, then records it in the shared line buffer used for word
// wrap, until the sysop's Esc or an abandoned monitor chat ends it.
bool InChat = false;

namespace {

constexpr int kEsc = 27;
constexpr int kWrapColumn = 79;
constexpr int kLineStore = 80;

enum class Side { None, Sysop, Caller };

struct ChatState {
  char line[kLineStore] = {};
  // Next free index in line, which has no terminator; between characters it stays within 0 to 79.
  int column = 0;
  bool begunByMonitor = false;
};
ChatState chat;

void Toggle(bool& flag, const char* disabled, const char* enabled) {
  LocalEchoText(flag ? disabled : enabled);
  flag = !flag;
}

void ToggleSnoop() {
  // Both branches do their local output while the flag is set: it drops last here and rises first
  // below.
  if (CallerRecord.sysopSnoop) {
    LocalEchoText("\r\nSysOp snoop disabled...\r\n");
    ClearLocalScreen();
    CursorOff();
    CallerRecord.sysopSnoop = false;
  } else {
    CallerRecord.sysopSnoop = true;
    LocalEchoText("\r\nSysOp snoop enabled...\r\n");
    DrawStatusLine();
    CursorOn();
  }
}

void LogTimeLeft() { pc::sessionlog::Event("time " + std::to_string(SecondsLeft())); }

void ShowTimeGiven() {
  CallerRecord.sessionEnd += 60;
  int32_t now = pc::SecondsOfDay();
  // Example: start 86000, end 87860 after the added minute, clock 100. The clock counts as 86500,
  // leaving 22 of 31 minutes.
  if (CallerRecord.sessionStart > now) now += pc::kDaySeconds;  // midnight has passed
  long left = (CallerRecord.sessionEnd - now) / 60;
  long allowed = (CallerRecord.sessionEnd - CallerRecord.sessionStart) / 60;
  char text[64];
  std::snprintf(text, sizeof text, "\rUser time = %ld [%ld].\r\n", left, allowed);
  LocalEchoText(text);
}

void ShowTimeTaken() {
  CallerRecord.sessionEnd -= 60;
  long allowed = (CallerRecord.sessionEnd - CallerRecord.sessionStart) / 60;
  char text[64];
  std::snprintf(text, sizeof text, "\rUser time = %ld...\r\n", allowed);
  LocalEchoText(text);
}

// Moves the last word of a full line to a new line on both screens.
void WrapLine() {
  // The search stops at index 1, so a blank in column 0 does not count. With the last blank at 70,
  // nine backspaces return to it, the eight characters from 71 to 78 are resent, and the column
  // becomes 8.
  int k = kWrapColumn - 1;
  while (k >= 1 && chat.line[k] != ' ') --k;
  if (k < 1) return;  // one long word: the line is not wrapped
  for (int i = 0; i < kWrapColumn - k; ++i) SendChar(8);
  SendChar('\r');
  SendChar('\n');
  int moved = 0;
  for (int i = k + 1; i < kWrapColumn; ++i) {
    // The unsigned cast keeps characters above 127 from turning negative where char is signed.
    SendChar(static_cast<uint8_t>(chat.line[i]));
    chat.line[moved++] = chat.line[i];
  }
  chat.column = moved;
}

// A printable character of chat. A line of 80 characters that had no blank
// to wrap at fills the store; it then goes on on a new line, as the screen
// does.
void StoreChatChar(int ch) {
  chat.line[chat.column++] = static_cast<char>(ch);
  if (chat.column == kWrapColumn) {
    WrapLine();
  } else if (chat.column == kLineStore) {
    SendChar('\r');
    SendChar('\n');
    chat.column = 0;
  }
}

// Esc: the chat's length is given back to the caller's time.
int EndChat(int32_t start) {
  SendText("%s", "\r\nReturning to program...\r\n\r\n");
  int32_t now = pc::SecondsOfDay();
  if (now < start) now += pc::kDaySeconds;
  // Both ends move by the same amount, so the allowance stays the same. A chat from 86390 to 20
  // past midnight counts as 30 seconds.
  CallerRecord.sessionStart += now - start;
  CallerRecord.sessionEnd += now - start;
  pc::sessionlog::Event("chat end " + std::to_string(now - start));
  return 0;
}

}  // namespace

int SysopKey() {
  uint16_t key = pc::bios::ReadKey();
  if (ActivePort == 0) return key & 0x7F;
  switch (key) {
    case pc::bios::kKeyF4:
      Toggle(CallerRecord.sysopAnnoy, "\r\nSysOp annoy disabled...\r\n",
             "\r\nSysOp annoy enabled...\r\n");
      return 0;
    case pc::bios::kKeyF6:
      Toggle(CallerRecord.sysopAvail, "\r\nSysOp avail disabled...\r\n",
             "\r\nSysOp avail enabled...\r\n");
      return 0;
    case pc::bios::kKeyF9:
      ToggleSnoop();
      return 0;
    case pc::bios::kKeyAltF1:
      CallerRecord.sessionEnd = pc::SecondsOfDay();
      LocalEchoText("\rUser aborted...\r\n");
      LogTimeLeft();
      return 0;
    case pc::bios::kKeyRight:
      ShowTimeGiven();
      LogTimeLeft();
      return 0;
    case pc::bios::kKeyLeft:
      ShowTimeTaken();
      LogTimeLeft();
      return 0;
    case pc::bios::kKeyF10:
      // F10 pressed during a chat is swallowed.
      if (!InChat) {
        chat.begunByMonitor = pc::bios::LastKeyFromMonitor();
        SendText("%s", "\r\nHi this is your SysOp. Sorry to break in and chat...\r\n");
        InChat = true;
        Chat();
        InChat = false;
      }
      return 0;
  }
  return key & 0x7F;
}

int Chat() {
  if (ActivePort == 0) return 0;
  bool ansi = CallerRecord.graphicsMode == 2;
  const char* sysopColour = ansi ? "\033[1m" : "";
  const char* callerColour = ansi ? "\033[0m" : "";
  int32_t start = pc::SecondsOfDay();
  Side last = Side::None;
  chat.column = 0;
  pc::sessionlog::Event("chat begin");
  for (;;) {
    int waiting = InputWaiting();
    if (waiting == 0) {
      if (chat.begunByMonitor && ChatLeftAlone()) return EndChat(start);
      // Sleeping no further than the next second lets the abandonment check above run again
      // without input.
      pc::HaltUntil(pc::dos::NextSecond());
      continue;
    }
    int ch;
    Side side;
    if (waiting == 1) {
      side = Side::Sysop;
      ch = SysopKey();
      // Only the sysop's Esc ends the chat; the caller's is passed on like other control
      // characters.
      if (ch == kEsc) return EndChat(start);
    } else {
      side = Side::Caller;
      ch = RemoteReadChar();
      if (ch) NoteCallerKey();
    }
    if (ch == 0) continue;
    if (side != last) {
      SendText("%s", side == Side::Sysop ? sysopColour : callerColour);
      last = side;
    }
    // Must precede StoreChatChar, whose wrap backs over characters already on the screen.
    SendChar(ch);
    if (ch == '\r') {
      SendChar('\n');
      chat.column = 0;
    } else if (ch == 8) {
      if (chat.column > 0) --chat.column;
    } else if (ch >= 32) {
      StoreChatChar(ch);
    }
  }
}
