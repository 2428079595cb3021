// BIOS video (INT 10h) on display page 0: an 80 x 25 buffer of character and
// attribute cells, the cursor, its shape, scrolling and the teletype.
#include <cstring>

#include "pc/bios/bios.h"
#include "pc/bios/internal.h"
#include "pc/machine/machine.h"

namespace pc::bios {
namespace {

// Keeps one text screen in memory, its cells row by row with the cursor and its shape, and carries
// out the video calls on it. The functions that place the cursor hold it inside the screen, so the
// writing functions index the cells without a check of their own. Teletype advances the cursor and
// scrolls through ScrollWindow when it leaves the last row. Most calls begin with a delivery
// point, but Teletype and the functions for the layers above have none.
struct VideoState {
  Cell cells[kRows * kColumns];
  uint8_t row = 0, column = 0;
  uint8_t shapeStart = 6, shapeEnd = 7;
};
VideoState video;

Cell& At(int row, int column) { return video.cells[row * kColumns + column]; }

void ScrollWindow(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  if (bottom >= kRows) bottom = kRows - 1;
  if (right >= kColumns) right = kColumns - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // 0 blanks the whole window, as does any count that reaches its height.
  if (lines == 0 || lines >= height) lines = height;
  // Row by row, each a run of cells: every line feed of a watched session
  // scrolls the window.
  size_t width = static_cast<size_t>(right - left + 1);
  // Going from the top down reads each row before it is overwritten. With rows 5 to 9 and 2 lines,
  // rows 7 to 9 move to 5 to 7, and 8 and 9 are blanked.
  for (int r = top; r + lines <= bottom; ++r) std::memmove(&At(r, left), &At(r + lines, left), width * sizeof(Cell));
  for (int r = bottom - lines + 1; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) At(r, c) = Cell{' ', attr};
}

}  // namespace

void SetCursorShape(uint8_t start, uint8_t end) {
  Deliver();
  video.shapeStart = start;
  video.shapeEnd = end;
}

void GetCursorShape(uint8_t* start, uint8_t* end) {
  *start = video.shapeStart;
  *end = video.shapeEnd;
}

bool CursorVisible() { return !(video.shapeStart & 0x20); }

void SetCursorPosition(uint8_t row, uint8_t column) {
  Deliver();
  video.row = row < kRows ? row : kRows - 1;
  video.column = column < kColumns ? column : kColumns - 1;
}

void GetCursorPosition(uint8_t* row, uint8_t* column) {
  Deliver();
  *row = video.row;
  *column = video.column;
}

void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right) {
  Deliver();
  ScrollWindow(lines, attr, top, left, bottom, right);
}

void WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count) {
  Deliver();
  // Written from the cursor on, without moving it, as function 09h does.
  int pos = video.row * kColumns + video.column;
  // Runs on into the next row but stops at the end of the screen without scrolling: from row 24,
  // column 70, a count of 20 writes 10 cells.
  for (int i = 0; i < count && pos + i < kRows * kColumns; ++i) video.cells[pos + i] = {ch, attr};
}

void Teletype(uint8_t ch) {
  switch (ch) {
    case 7:
      return;
    case 8:
      if (video.column > 0) --video.column;
      return;
    case '\r':
      video.column = 0;
      return;
    case '\n':
      break;
    default:
      // Only the character changes; the cell keeps its attribute.
      At(video.row, video.column).ch = ch;
      if (++video.column < kColumns) return;
      video.column = 0;
      break;
  }
  if (video.row + 1 < kRows) {
    ++video.row;
  } else {
    // The new bottom row takes the attribute of the old one's first cell, read before the scroll
    // moves it.
    ScrollWindow(1, At(video.row, 0).attr, 0, 0, kRows - 1, kColumns - 1);
  }
}

const Cell* VideoBuffer() { return video.cells; }

}  // namespace pc::bios

namespace pc::internal {
void ResetVideo() { pc::bios::video = pc::bios::VideoState(); }

void TeletypeWithAttr(uint8_t ch, uint8_t attr) {
  auto& v = pc::bios::video;
  // Must come before Teletype, which moves the cursor on and sets no attribute.
  v.cells[v.row * pc::bios::kColumns + v.column] = {ch, attr};
  pc::bios::Teletype(ch);
}

void LoadVideo(const uint8_t* cells, uint8_t row, uint8_t column, bool cursorShown) {
  auto& v = pc::bios::video;
  // cells must hold two bytes for every cell, 4000 in all; cell 81 (row 1, column 1) comes from
  // bytes 162 and 163.
  for (int i = 0; i < pc::bios::kRows * pc::bios::kColumns; ++i) v.cells[i] = {cells[2 * i], cells[2 * i + 1]};
  v.row = row < pc::bios::kRows ? row : pc::bios::kRows - 1;
  v.column = column < pc::bios::kColumns ? column : pc::bios::kColumns - 1;
  // 20h is the bit that CursorVisible tests; a shown cursor gets the default shape, whatever it
  // was before.
  v.shapeStart = cursorShown ? 6 : 0x20;
  v.shapeEnd = cursorShown ? 7 : 0x20;
}
}  // namespace pc::internal
