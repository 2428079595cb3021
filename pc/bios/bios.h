// BIOS services: video (INT 10h), keyboard (INT 16h) and serial (INT 14h).
#pragma once

#include <cstdint>

namespace pc::bios {

// --- Video: page 0, 80 x 25 cells of character and attribute.
constexpr int kColumns = 80;
constexpr int kRows = 25;
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};
void SetCursorShape(uint8_t start, uint8_t end);                 // 01h
void SetCursorPosition(uint8_t row, uint8_t column);             // 02h
void GetCursorPosition(uint8_t* row, uint8_t* column);           // 03h
void GetCursorShape(uint8_t* start, uint8_t* end);
// 06h: lines 0 blanks the window.
void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
              uint8_t bottom, uint8_t right);
void WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count);    // 09h
void Teletype(uint8_t ch);                                       // 0Eh
const Cell* VideoBuffer();  // kRows * kColumns cells, row major
bool CursorVisible();       // false after a shape with bit 5 of start set

// --- Keyboard: 16-bit key codes, scan code * 256 + character.
constexpr uint16_t kKeyF1 = 0x3B00;
constexpr uint16_t kKeyF4 = 0x3E00;
constexpr uint16_t kKeyF6 = 0x4000;
constexpr uint16_t kKeyF9 = 0x4300;
constexpr uint16_t kKeyF10 = 0x4400;
constexpr uint16_t kKeyAltF1 = 0x6800;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyRight = 0x4D00;
constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyEsc = 0x011B;
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeyBackspace = 0x0E08;
bool KeyReady();       // 01h
uint16_t ReadKey();    // 00h: waits (Halt) until a key is there
// The keyboard buffer, filled by the key sources (terminal, pipe, tests).
void PushKey(uint16_t code);
// A key typed at a monitor of the session: a key of the local keyboard.
// False when the buffer is full: the key was not taken, and waits with the
// monitor until there is room.
bool PushMonitorKey(uint16_t code);
bool KeyBufferFull();
// The key that ReadKey gave last was typed at a monitor.
bool LastKeyFromMonitor();
// A keyboard is plugged in at the node itself: a terminal, or a pipe whose
// input has not ended.
bool LocalKeyboardPresent();
// A key that reaches the buffer at machine time at (a test's timed key).
void PushKeyAt(uint16_t code, int64_t at);
// The key code of a plain ASCII character as a PC keyboard gives it.
uint16_t AsciiKey(uint8_t ch);
// Production key sources: the console terminal (decoded escape sequences) or
// piped standard input (ASCII keys, LF or CR LF is Enter). Called once when
// the machine is built from the environment.
void AttachKeyboardFromEnvironment();
// Empties the buffer and drops every key source (a new test machine).
void ResetKeyboard();

// --- Serial: INT 14h on the UART of COM(port+1).
// Returns AX: 01h AH status (bit 7 time-out); 02h AH status, AL byte;
// 03h AH line status, AL modem status; 08h (FOSSIL) waits for output to go.
uint16_t Serial(uint8_t function, uint8_t port, uint8_t al);

}  // namespace pc::bios
