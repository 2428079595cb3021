// Console output and the status line: everything shown goes through here,
// to the caller while a port is in use and to the local screen.
#pragma once

#include <cstdint>

int SendText(const char* format, ...) __attribute__((format(printf, 1, 2)));
int SendChar(int ch);
int PutChar(int ch);
void LocalEcho(int ch);
void LocalEchoText(const char* text);
int LocalKeyWaiting();
int InputWaiting();  // 1 local key, 2 caller byte, 0 none
void ClearLocalScreen();
void CursorOff();
void CursorOn();
void GetCursor(int* column, int* row);
void SetCursor(int column, int row);
void SetStatusLine(const char* text, int foreground, int background);
void DrawStatusLine();
extern uint8_t StatusAttr;

// What is shown from here on is the message that ends the session, kept
// for the sysop's log (text: a message shown other than through SendText).
void BeginEndMessage(const char* text = nullptr);
// The message kept, or nullptr when none was begun.
const char* EndMessage();
// The status line's text: the caller's name, the script and the version.
extern char StatusText[81];
