// The local console behind DOS handles 0-2. Standard output that is not a
// terminal gets the bytes exactly as written (a redirected DOS program's
// output); a terminal gets the screen; tests capture the bytes.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/bios/bios.h"
#include "pc/local/ansi.h"
#include "pc/local/internal.h"
#include "pc/local/local_console.h"
#include "pc/machine/internal.h"
#include "pc/machine/write_all.h"

namespace pc::console {
namespace {

struct ConsoleState {
  Mode mode = Mode::Raw;
  Screen* screen = nullptr;
  std::string pending;  // raw output not yet handed to the host
  std::string captured;
  bool keepVideo = false;
  AnsiTeletype video;  // the video buffer behind raw output, when kept
  // Held: descriptors 0 to 2 may be the caller's until the door knows its
  // line, so nothing is written there and standard error waits.
  bool held = false;
};
ConsoleState localConsole;

constexpr size_t kRawBuffer = 4096;

void RefreshForWait() {
  if (Screen* s = InstalledScreen()) s->Refresh(true);
}

void RestoreAtExit() {
  if (Screen* s = InstalledScreen()) s->Restore();
}

// A test's death test reads what the ended program showed on its standard
// error, so a captured console is handed over there at the end.
void DumpCapturedAtExit() {
  if (localConsole.mode == Mode::Captured && !localConsole.captured.empty())
    WriteAll(2, localConsole.captured.data(), localConsole.captured.size());
}

// The machine hands the console's output over at its waits and at the end.
void Wire() {
  static bool wired = false;
  if (wired) return;
  wired = true;
  internal::WireLocalConsole({Flush, RefreshForWait, RestoreAtExit, DumpCapturedAtExit});
}

}  // namespace

Mode CurrentMode() { return localConsole.mode; }

void InstallScreen(Screen* screen) {
  Wire();
  localConsole.screen = screen;
  if (screen) localConsole.mode = Mode::Screen;
}

Screen* InstalledScreen() { return localConsole.mode == Mode::Screen ? localConsole.screen : nullptr; }

void KeepVideoBuffer() { localConsole.keepVideo = true; }

void Capture() {
  Wire();
  localConsole = ConsoleState();
  localConsole.mode = Mode::Captured;
}

std::string& Captured() { return localConsole.captured; }

void Flush() {
  if (localConsole.mode == Mode::Captured) return;
  if (localConsole.pending.empty()) return;
  std::string out;
  out.swap(localConsole.pending);
  WriteAll(1, out.data(), out.size());
}

void StartFromEnvironment() {
  std::string errors = internal::TakeHeldErrors();
  bool keepVideo = localConsole.keepVideo;  // a monitor may be served already
  localConsole = ConsoleState();
  localConsole.keepVideo = keepVideo;
  if (isatty(1)) {
    if (Screen* s = CreateTerminalScreen()) InstallScreen(s);
  }
  if (!errors.empty()) WriteAll(2, errors.data(), errors.size());
}

void Hold() {
  bool keepVideo = localConsole.keepVideo;
  localConsole = ConsoleState();
  localConsole.keepVideo = keepVideo;
  localConsole.held = true;
  internal::HoldStandardError();
}

bool Held() { return localConsole.held; }

void StartCaptured() { Capture(); }

void Write(const void* bytes, size_t count) {
  // Output before the line is known reports a failure of the start-up: it
  // goes where it always went.
  if (localConsole.held) StartConsole();
  Wire();
  const auto* p = static_cast<const uint8_t*>(bytes);
  switch (localConsole.mode) {
    case Mode::Captured:
      localConsole.captured.append(reinterpret_cast<const char*>(p), count);
      break;
    case Mode::Screen:
      localConsole.screen->Write(p, count);
      break;
    case Mode::Raw:
      localConsole.pending.append(reinterpret_cast<const char*>(p), count);
      if (localConsole.keepVideo)
        for (size_t i = 0; i < count; ++i) localConsole.video.Put(p[i]);
      if (localConsole.pending.size() >= kRawBuffer) Flush();
      break;
  }
}

}  // namespace pc::console

namespace pc {

void StartConsole() {
  if (!console::Held()) return;
  console::StartFromEnvironment();
  bios::AttachKeyboardFromEnvironment();
}

}  // namespace pc
