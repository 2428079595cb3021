// The local console: where DOS standard output goes and where the keys come
// from. Standard output that is not a terminal gets the bytes as written; a
// terminal gets the video buffer drawn on it (the screen), fed through the
// BIOS teletype with ANSI.SYS behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::console {

// What standard output is.
enum class Mode { Raw, Screen, Captured };
Mode CurrentMode();

// The sink behind DOS handle 1 when it is a terminal. The screen draws the
// video buffer; it is installed at start-up when the console is a terminal.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual void Write(const uint8_t* bytes, size_t count) = 0;  // ANSI teletype
  virtual void Refresh(bool waiting) = 0;  // at waits, at most every 20 ms
  virtual void Detach() = 0;  // SIGHUP: stop drawing, keep the buffer
  virtual void Restore() = 0;  // exit: terminal as found, last screen shown
};
void InstallScreen(Screen* screen);
// The ncurses screen on the console terminal, or nullptr when ncurses cannot
// drive it (the raw path is used then).
Screen* CreateTerminalScreen();
Screen* InstalledScreen();

// Standard output that is not a terminal feeds the video buffer too, through
// the same teletype as the screen, so a monitor sees what a console on the
// node would show. Off until a monitor is served: a filter pays nothing.
void KeepVideoBuffer();

// Test seam: console output kept in memory.
void Capture();
std::string& Captured();

// Flushes raw standard output (at waits and at exit).
void Flush();

}  // namespace pc::console

namespace pc {

// Starts the console and the keyboard that the door's machine held (see
// BuildWithConsoleHeld) and writes the standard error that waited. No effect
// when nothing is held.
void StartConsole();

}  // namespace pc
