// ANSI.SYS on the video buffer: SGR colours (0, 1, 4, 5, 7, 8, 30-37,
// 40-47), cursor position (H, f, A-D, s, u), erase (J, K). Other control
// sequences, and operating-system commands up to BEL or ESC, are taken whole
// and dropped, so none of their bytes shows as text.
#include "pc/local/ansi.h"

#include "pc/bios/bios.h"
#include "pc/bios/internal.h"

namespace pc::console {
namespace {

constexpr int kLastRow = bios::kRows - 1;
constexpr int kLastColumn = bios::kColumns - 1;
// ANSI colour numbers (red = 1) to the PC's (blue = 1).
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Cursor(int* row, int* column) {
  uint8_t r, c;
  bios::GetCursorPosition(&r, &c);
  *row = r;
  *column = c;
}

void MoveTo(int row, int column) {
  if (row < 0) row = 0;
  if (row > kLastRow) row = kLastRow;
  if (column < 0) column = 0;
  if (column > kLastColumn) column = kLastColumn;
  bios::SetCursorPosition(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

// Blanks count cells from the cursor on with attr, the cursor staying put.
void Blank(int count, uint8_t attr) {
  if (count > 0) bios::WriteCharAttr(' ', attr, static_cast<uint16_t>(count));
}

}  // namespace

int AnsiTeletype::Param(int i, int fallback) const {
  if (i >= paramCount_ || params_[i] == 0) return fallback;
  return params_[i];
}

void AnsiTeletype::Printable(uint8_t ch) {
  // The character takes the current colour; the teletype then moves the
  // cursor on, wrapping and scrolling as the BIOS does.
  internal::TeletypeWithAttr(ch, attr_);
}

void AnsiTeletype::SelectGraphics() {
  if (paramCount_ == 0) {
    attr_ = 0x07;
    return;
  }
  for (int i = 0; i < paramCount_; ++i) {
    int p = params_[i];
    if (p == 0) {
      attr_ = 0x07;
    } else if (p == 1) {
      attr_ |= 0x08;
    } else if (p == 4) {
      attr_ = static_cast<uint8_t>((attr_ & 0xF8) | 0x01);  // underline shows blue on colour
    } else if (p == 5) {
      attr_ |= 0x80;
    } else if (p == 7) {
      attr_ = static_cast<uint8_t>((attr_ & 0x88) | ((attr_ & 0x07) << 4) | ((attr_ >> 4) & 0x07));
    } else if (p == 8) {
      attr_ = static_cast<uint8_t>((attr_ & 0xF0) | ((attr_ >> 4) & 0x07));
    } else if (p >= 30 && p <= 37) {
      attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kPcColour[p - 30]);
    } else if (p >= 40 && p <= 47) {
      attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (kPcColour[p - 40] << 4));
    }
  }
}

void AnsiTeletype::Command(uint8_t final) {
  int row, column;
  Cursor(&row, &column);
  switch (final) {
    case 'H':
    case 'f':
      MoveTo(Param(0, 1) - 1, Param(1, 1) - 1);
      break;
    case 'A':
      MoveTo(row - Param(0, 1), column);
      break;
    case 'B':
      MoveTo(row + Param(0, 1), column);
      break;
    case 'C':
      MoveTo(row, column + Param(0, 1));
      break;
    case 'D':
      MoveTo(row, column - Param(0, 1));
      break;
    case 's':
      savedRow_ = static_cast<uint8_t>(row);
      savedColumn_ = static_cast<uint8_t>(column);
      break;
    case 'u':
      MoveTo(savedRow_, savedColumn_);
      break;
    case 'J':
      if (Param(0, 0) == 2) {
        bios::ScrollUp(0, attr_, 0, 0, kLastRow, kLastColumn);
        MoveTo(0, 0);
      } else if (Param(0, 0) == 1) {
        MoveTo(0, 0);
        Blank(row * bios::kColumns + column + 1, attr_);
        MoveTo(row, column);
      } else {
        Blank((bios::kRows - row) * bios::kColumns - column, attr_);
      }
      break;
    case 'K':
      if (Param(0, 0) == 1) {
        MoveTo(row, 0);
        Blank(column + 1, attr_);
        MoveTo(row, column);
      } else if (Param(0, 0) == 2) {
        MoveTo(row, 0);
        Blank(bios::kColumns, attr_);
        MoveTo(row, column);
      } else {
        Blank(bios::kColumns - column, attr_);
      }
      break;
    case 'm':
      SelectGraphics();
      break;
  }
}

void AnsiTeletype::Put(uint8_t byte) {
  switch (state_) {
    case State::Ground:
      if (byte == 27) {
        state_ = State::Esc;
      } else if (byte == 7) {
        bell_ = true;
      } else if (byte == 8 || byte == '\r' || byte == '\n') {
        bios::Teletype(byte);
      } else if (byte == '\t') {
        int row, column;
        Cursor(&row, &column);
        do Printable(' ');
        while (++column % 8 != 0 && column < bios::kColumns);
      } else {
        Printable(byte);
      }
      return;
    case State::Esc:
      if (byte == '[') {
        state_ = State::Csi;
        paramCount_ = 0;
        paramStarted_ = false;
        for (int& p : params_) p = 0;
      } else if (byte == ']') {
        state_ = State::Osc;  // a terminal's title and the like: never shown
      } else {
        state_ = State::Ground;  // a two-byte escape: nothing ANSI.SYS knows
      }
      return;
    case State::Osc:
      if (byte == 7 || byte == 27) state_ = byte == 27 ? State::Esc : State::Ground;
      return;
    case State::Csi:
      if (byte >= '0' && byte <= '9') {
        if (!paramStarted_) {
          paramStarted_ = true;
          if (paramCount_ < 16) ++paramCount_;
        }
        int& p = params_[paramCount_ - 1];
        if (p < 10000) p = p * 10 + (byte - '0');
      } else if (byte == ';') {
        if (!paramStarted_ && paramCount_ < 16) ++paramCount_;  // an empty parameter
        paramStarted_ = false;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        Command(byte);
      } else if (byte < 0x20 || byte > 0x7E) {
        state_ = State::Ground;  // a broken sequence ends where text begins
        Put(byte);
      }
      return;
  }
}

}  // namespace pc::console
