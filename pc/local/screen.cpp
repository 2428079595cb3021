// The local screen on a terminal: the 80 x 25 video buffer drawn with
// ncurses, CP437 glyphs as Unicode, the PC's 16 foreground and 8 background
// colours. Console output reaches the buffer through the ANSI.SYS teletype
// only, so no byte of a caller's ever reaches the sysop's terminal raw.
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#define NCURSES_WIDECHAR 1
#include <ncurses.h>

#include "pc/bios/bios.h"
#include "pc/bios/key_decoder.h"
#include "pc/host/host_lines.h"
#include "pc/host/terminal_modes.h"
#include "pc/local/ansi.h"
#include "pc/local/local_console.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/machine.h"
#include "pc/machine/write_all.h"

namespace pc::console {
namespace {

using bios::Cell;
using bios::kColumns;
using bios::kRows;
constexpr int64_t kRefreshNs = 20000000;  // 20 ms
constexpr int kStdout = 1;
// PC colour numbers (blue = 1) to ANSI and curses ones (red = 1); the table is
// its own inverse.
constexpr short kColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

class TerminalScreen final : public Screen, public host::Watcher {
 public:
  bool Open() {
    if (!isatty(kStdout)) return false;
    setlocale(LC_CTYPE, "");
    if (!Utf8Locale()) setlocale(LC_CTYPE, "C.UTF-8");
    unicode_ = Utf8Locale();
    terminal::RememberModes(kStdout);
    int fd = dup(kStdout);
    if (fd < 0) return false;
    out_ = fdopen(fd, "w");
    if (!out_) {
      close(fd);
      return false;
    }
    // ncurses never learns the terminal's own size, only the part of it
    // that the screen uses (FollowSize): a terminal that reports 65535 by
    // 65535 would have it allocate windows of that size.
    use_env(FALSE);
    screen_ = newterm(nullptr, out_, stdin);
    if (!screen_) {
      std::fclose(out_);
      out_ = nullptr;
      terminal::RestoreModes();
      return false;
    }
    set_term(screen_);
    // A terminal without cursor addressing cannot show a screen.
    const char* cup = tigetstr(const_cast<char*>("cup"));
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
      std::fclose(out_);
      out_ = nullptr;
      terminal::RestoreModes();
      return false;
    }
    noecho();
    nonl();
    typeahead(-1);  // never read the keyboard's bytes to decide on an update
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    SetUpColours();
    open_ = true;
    Invalidate();
    return true;
  }

  // --- Screen
  void Write(const uint8_t* bytes, size_t count) override {
    for (size_t i = 0; i < count; ++i) ansi_.Put(bytes[i]);
    if (ansi_.TakeBell() && open_ && !detached_ && CanWrite()) beep();
    Refresh(false);
  }

  void Refresh(bool waiting) override {
    if (!open_ || detached_) return;
    int64_t now = Now();
    if (!waiting && now - lastRefresh_ < kRefreshNs) return;
    bool resized = FollowSize();
    if (detached_ || (!resized && !Changed())) return;
    if (!CanWrite()) return;  // a stalled terminal gets the screen later
    lastRefresh_ = now;
    Draw();
  }

  void Detach() override { detached_ = true; }

  // A resize or a draw that failed leaves ncurses in no state to draw
  // again: the screen is given up, the terminal put back, and the session
  // goes on without it.
  void GiveUp() {
    terminal::RestoreModes();
    detached_ = true;
  }

  void Restore() override {
    if (!open_) return;
    open_ = false;
    if (detached_) {
      terminal::RestoreModes();
      return;
    }
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    std::fflush(out_);
    terminal::RestoreModes();
    std::string last = LastScreen();
    WriteAll(kStdout, last.data(), last.size());
    std::fclose(out_);
    out_ = nullptr;
  }

  // --- host::Watcher: the screen is brought up to date at every tick too, so a
  // script that writes and then computes is seen within a tick.
  void Flush() override { Refresh(false); }
  void Shutdown() override { Restore(); }

 private:
  void SetUpColours() {
    if (!has_colors() || start_color() != OK) return;
    bright16_ = COLORS >= 16 && COLOR_PAIRS > 128;
    if (!bright16_ && COLOR_PAIRS < 64) return;
    // Pair 0 is the terminal's own; it is made grey on black, the most
    // common cell, so that 64 pairs are enough for 8 colours.
    if (!bright16_ && assume_default_colors(COLOR_WHITE, COLOR_BLACK) != OK) return;
    colours_ = true;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < (bright16_ ? 16 : 8); ++fg) {
        int pair = Pair(fg, bg);
        if (pair == 0) continue;
        short curses = static_cast<short>(kColour[fg & 7] + (fg & 8));
        init_pair(static_cast<short>(pair), curses, kColour[bg]);
      }
    }
  }

  int Pair(int fg, int bg) const {
    if (bright16_) return 1 + bg * 16 + fg;
    return (bg * 8 + (fg & 7)) ^ 7;  // grey on black is pair 0
  }

  void Invalidate() {
    drawAll_ = true;
    shownRow_ = -1;
  }

  // Follows a change of the terminal's size (ncurses is never asked for keys,
  // so its own resize notice would not be seen), up to the 80 x 25 that the
  // screen needs: a larger terminal shows it at its top left.
  bool FollowSize() {
    winsize ws{};
    if (ioctl(kStdout, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    int rows = std::min<int>(ws.ws_row, kRows), columns = std::min<int>(ws.ws_col, kColumns);
    if (rows == LINES && columns == COLS) return false;
    if (resizeterm(rows, columns) != OK) {
      GiveUp();
      return false;
    }
    clearok(curscr, TRUE);
    Invalidate();
    return true;
  }

  bool Changed() const {
    uint8_t row, column;
    bios::GetCursorPosition(&row, &column);
    return drawAll_ || std::memcmp(shadow_, bios::VideoBuffer(), sizeof shadow_) != 0 || row != shownRow_ ||
           column != shownColumn_ || bios::CursorVisible() != shownVisible_;
  }

  static bool CanWrite() {
    pollfd p{kStdout, POLLOUT, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
  }

  // A terminal shorter than 25 rows shows the bottom rows, so that the status
  // line and the line being written stay in view.
  int TopRow() const { return LINES < kRows ? kRows - LINES : 0; }

  void Draw() {
    const Cell* cells = bios::VideoBuffer();
    int top = TopRow();
    int width = COLS < kColumns ? COLS : kColumns;
    for (int row = top; row < kRows; ++row) {
      for (int column = 0; column < width; ++column) {
        const Cell& c = cells[row * kColumns + column];
        Cell& s = shadow_[row * kColumns + column];
        if (!drawAll_ && c.ch == s.ch && c.attr == s.attr) continue;
        s = c;
        PutCell(row - top, column, c);
      }
    }
    drawAll_ = false;
    uint8_t row, column;
    bios::GetCursorPosition(&row, &column);
    bool visible = bios::CursorVisible();
    shownRow_ = row;
    shownColumn_ = column;
    shownVisible_ = visible;
    bool inView = row >= top && column < width;
    curs_set(visible && inView ? 1 : 0);
    if (inView) move(row - top, column);
    if (wnoutrefresh(stdscr) != OK || doupdate() != OK) GiveUp();
  }

  void PutCell(int y, int x, const Cell& c) {
    attr_t attrs = A_NORMAL;
    int fg = c.attr & 0x0F, bg = (c.attr >> 4) & 0x07;
    if (c.attr & 0x80) attrs |= A_BLINK;
    if (!bright16_ && (fg & 8)) attrs |= A_BOLD;
    short pair = colours_ ? static_cast<short>(Pair(fg, bg)) : 0;
    if (!colours_ && (c.attr & 0x70) && !(c.attr & 0x07)) attrs |= A_REVERSE;
    wchar_t text[2] = {static_cast<wchar_t>(Glyph(c.ch)), 0};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, y, x, &cc);
  }

  uint32_t Glyph(uint8_t ch) const {
    if (ch == 0) return ' ';
    uint32_t cp = bios::UnicodeFromCp437(ch);
    if (!unicode_ && cp >= 0x80) return '?';
    return cp;
  }

  // The screen as the program left it, for the terminal's own scrollback:
  // from the first to the last row that shows anything, with its colours.
  std::string LastScreen() const {
    const Cell* cells = bios::VideoBuffer();
    auto blank = [](const Cell& c) { return (c.ch == ' ' || c.ch == 0) && !(c.attr & 0x70); };
    auto rowEnd = [&](int row) {
      int end = kColumns;
      while (end > 0 && blank(cells[row * kColumns + end - 1])) --end;
      return end;
    };
    int first = 0, last = kRows - 1;
    while (first <= last && rowEnd(first) == 0) ++first;
    while (last >= first && rowEnd(last) == 0) --last;
    std::string out;
    for (int row = first; row <= last; ++row) {
      int shown = -1;
      for (int column = 0, end = rowEnd(row); column < end; ++column) {
        const Cell& c = cells[row * kColumns + column];
        if (c.attr != shown) {
          shown = c.attr;
          out += "\033[0;" + std::to_string(30 + kColour[c.attr & 7]) + ";" +
                 std::to_string(40 + kColour[(c.attr >> 4) & 7]);
          if (c.attr & 0x08) out += ";1";
          out += "m";
        }
        uint32_t cp = Glyph(c.ch);
        if (unicode_) {
          AppendUtf8(cp, &out);
        } else {
          out += static_cast<char>(cp < 0x80 ? cp : '?');
        }
      }
      out += "\033[0m\r\n";
    }
    return out;
  }

  SCREEN* screen_ = nullptr;
  FILE* out_ = nullptr;
  bool open_ = false;
  bool drawAll_ = true;
  bool detached_ = false;
  bool unicode_ = false;
  bool colours_ = false;
  bool bright16_ = false;
  int64_t lastRefresh_ = -kRefreshNs;
  Cell shadow_[kRows * kColumns];
  int shownRow_ = -1, shownColumn_ = -1;
  bool shownVisible_ = true;
  AnsiTeletype ansi_;
};

TerminalScreen* terminalScreen = nullptr;

void DetachOnHangup() {
  if (terminalScreen) terminalScreen->Detach();
}

}  // namespace

Screen* CreateTerminalScreen() {
  if (!terminalScreen) terminalScreen = new TerminalScreen();
  if (!terminalScreen->Open()) return nullptr;
  host::Add(terminalScreen);
  OnHangup(DetachOnHangup);
  return terminalScreen;
}

}  // namespace pc::console
