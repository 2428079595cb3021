// The BIOS video services' scrolling: a window moves up within its rows and
// columns, the rows it leaves are blanked in the attribute given, and
// nothing outside the window changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pc/bios/bios.h"
#include "pc/door/test_machine.h"

namespace {

using pc::bios::kColumns;
using pc::bios::kRows;

// Every cell gets a character of its row and column, attribute 7.
void Fill() {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      pc::bios::SetCursorPosition(static_cast<uint8_t>(r), static_cast<uint8_t>(c));
      pc::bios::WriteCharAttr(static_cast<uint8_t>('A' + (r + c) % 26), 0x07, 1);
    }
}

char Expected(int r, int c) { return static_cast<char>('A' + (r + c) % 26); }

TEST(Video, ScrollUpMovesOnlyTheWindowAndBlanksWhatItLeaves) {
  struct Case {
    int lines, top, left, bottom, right;
  } cases[] = {
      {1, 0, 0, 23, 79},   // the session window, at every line feed
      {3, 2, 10, 9, 40},   // a window inside the screen
      {0, 5, 0, 7, 79},    // 0 lines: the whole window blanked
      {9, 5, 3, 7, 6},     // more lines than rows: the same
      {1, 20, 70, 30, 99}, // bottom and right beyond the screen are cut
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.top) + "," + std::to_string(k.left));
    pc::test::BuildMachine();
    Fill();
    pc::bios::ScrollUp(static_cast<uint8_t>(k.lines), 0x1F, static_cast<uint8_t>(k.top),
                       static_cast<uint8_t>(k.left), static_cast<uint8_t>(k.bottom),
                       static_cast<uint8_t>(k.right));
    int bottom = std::min(k.bottom, kRows - 1), right = std::min(k.right, kColumns - 1);
    int height = bottom - k.top + 1;
    int lines = k.lines == 0 || k.lines >= height ? height : k.lines;
    const pc::bios::Cell* cells = pc::bios::VideoBuffer();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const pc::bios::Cell& cell = cells[r * kColumns + c];
        bool inside = r >= k.top && r <= bottom && c >= k.left && c <= right;
        if (!inside) {
          ASSERT_EQ(cell.ch, Expected(r, c)) << r << "," << c;
          ASSERT_EQ(cell.attr, 0x07);
        } else if (r + lines <= bottom) {
          ASSERT_EQ(cell.ch, Expected(r + lines, c)) << r << "," << c;
          ASSERT_EQ(cell.attr, 0x07);
        } else {
          ASSERT_EQ(cell.ch, ' ') << r << "," << c;
          ASSERT_EQ(cell.attr, 0x1F);
        }
      }
  }
}

}  // namespace
