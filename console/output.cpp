// Console output and the status line: every character goes to the caller
// while a port is in use and to the local screen (rows 0-23 scroll, row 24
// holds the status line).
#include "console/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "caller/caller_record.h"
#include "console/node_config.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/machine/program_exit.h"
#include "pc/sysop/monitor_server.h"
#include "pc/sysop/session_log.h"
#include "serial/port_ops.h"

uint8_t StatusAttr = 0x07;
char StatusText[81];

namespace {

constexpr int kFormatSize = 512;  // a formatted text holds 511 characters
constexpr int kWindowBottom = 23;
constexpr int kStatusRow = 24;
constexpr size_t kEndMessageSize = 400;

struct EndMessageState {
  bool begun = false;
  char text[kEndMessageSize] = {};
  size_t length = 0;
};
EndMessageState endMessage;

void KeepEndMessageChar(int ch) {
  if (endMessage.begun && endMessage.length + 1 < kEndMessageSize)
    endMessage.text[endMessage.length++] = static_cast<char>(ch ? ch : ' ');
}

// A backspace erases the character before it on both screens: it goes out
// as backspace, blank, backspace.
template <class Put>
void Erasing(int ch, Put put) {
  put(ch);
  if (ch == 8) {
    put(' ');
    put(8);
  }
}

// The local screen is left alone during a remote session the sysop does not
// watch.
bool LocalHidden() { return ActivePort != 0 && !CallerRecord.sysopSnoop; }

}  // namespace

// A text longer than the buffer is cut cleanly at 511 characters.
int SendText(const char* format, ...) {
  char buffer[kFormatSize];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return 0;
  if (n > kFormatSize - 1) n = kFormatSize - 1;
  // When the driver takes the whole text at once, nothing waits between its
  // characters, so the local screen may have them first; otherwise
  // character by character, as SendChar sends them.
  if (ActivePort != 0) {
    uint8_t remote[3 * kFormatSize];
    int count = 0;
    for (int i = 0; i < n; ++i)
      Erasing(static_cast<unsigned char>(buffer[i]), [&](int c) { remote[count++] = static_cast<uint8_t>(c); });
    if (RemoteSendAtOnce(remote, count)) {
      for (int i = 0; i < n; ++i) {
        int ch = static_cast<unsigned char>(buffer[i]);
        KeepEndMessageChar(ch);
        Erasing(ch, LocalEcho);
      }
      return 0;
    }
  }
  for (int i = 0; i < n; ++i) SendChar(static_cast<unsigned char>(buffer[i]));
  return 0;
}

int SendChar(int ch) {
  KeepEndMessageChar(ch);
  Erasing(ch, PutChar);
  return 0;
}

int PutChar(int ch) {
  LocalEcho(ch);
  if (ActivePort != 0) RemoteSendChar(ch);
  return 0;
}

// A bell of a remote session sounds at the caller's end only. Every line
// feed scrolls the window so that the status line is never scrolled away.
void LocalEcho(int ch) {
  if (LocalHidden()) return;
  uint8_t byte = static_cast<uint8_t>(ch);
  if (!(ActivePort != 0 && byte == 7)) pc::dos::WriteStdout(&byte, 1);
  if (byte == '\n') {
    pc::bios::ScrollUp(1, 0x07, 0, 0, kWindowBottom, pc::bios::kColumns - 1);
    SetCursor(0, kWindowBottom);
  }
}

void LocalEchoText(const char* text) {
  for (; *text; ++text) LocalEcho(static_cast<unsigned char>(*text));
}

int LocalKeyWaiting() { return pc::dos::ConsoleInputReady() ? 1 : 0; }

int InputWaiting() {
  if (LocalKeyWaiting()) return 1;
  if (RemoteCharWaiting()) return 2;
  return 0;
}

void ClearLocalScreen() { pc::bios::ScrollUp(0, 0x07, 0, 0, kStatusRow, pc::bios::kColumns - 1); }

void CursorOff() { pc::bios::SetCursorShape(0x20, 0x20); }
void CursorOn() { pc::bios::SetCursorShape(6, 7); }

void GetCursor(int* column, int* row) {
  uint8_t r = 0, c = 0;
  pc::bios::GetCursorPosition(&r, &c);
  *column = c;
  *row = r;
}

void SetCursor(int column, int row) {
  pc::bios::SetCursorPosition(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

void SetStatusLine(const char* text, int foreground, int background) {
  if (text != StatusText) {
    size_t n = strnlen(text, pc::bios::kColumns);
    std::memset(StatusText, ' ', pc::bios::kColumns);
    std::memcpy(StatusText, text, n);
    StatusText[pc::bios::kColumns] = 0;
  }
  StatusAttr = static_cast<uint8_t>(background * 16 + foreground);
}

void DrawStatusLine() {
  if (LocalHidden()) return;
  int column, row;
  GetCursor(&column, &row);
  for (int c = 0; c < pc::bios::kColumns; ++c) {
    SetCursor(c, kStatusRow);
    uint8_t ch = static_cast<uint8_t>(StatusText[c]);
    pc::bios::WriteCharAttr(ch ? ch : ' ', StatusAttr, 1);
  }
  SetCursor(column, row > kWindowBottom ? kWindowBottom : row);
}

namespace {

// The log names the message that ended the session.
void NoteEndMessage() {
  if (const char* message = EndMessage())
    pc::sessionlog::NoteEnd("error \"" + pc::sessionlog::Quoted(message) + "\"");
}

}  // namespace

void BeginEndMessage(const char* text) {
  endMessage = EndMessageState();
  endMessage.begun = true;
  pc::OnProgramExit(NoteEndMessage);
  for (; text && *text; ++text) KeepEndMessageChar(static_cast<unsigned char>(*text));
}

const char* EndMessage() {
  if (!endMessage.begun) return nullptr;
  endMessage.text[endMessage.length] = 0;
  return endMessage.text;
}
