// The ANSI.SYS teletype on the video buffer: colours, cursor moves, erase,
// and sequences it does not know vanish whole.
#include "pc/local/ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/bios/bios.h"
#include "pc/door/test_machine.h"

namespace {

using pc::bios::Cell;
using pc::bios::kColumns;

// Rows and columns count from 0 here, while the escape sequences count from 1: ESC[5;10H is At(4,
// 9).
const Cell& At(int row, int column) { return pc::bios::VideoBuffer()[row * kColumns + column]; }

std::string RowText(int row, int from, int count) {
  std::string s;
  for (int c = from; c < from + count; ++c) s += static_cast<char>(At(row, c).ch);
  return s;
}

void Put(pc::console::AnsiTeletype& tty, const std::string& bytes) {
  for (char c : bytes) tty.Put(static_cast<uint8_t>(c));
}

uint8_t Row() {
  uint8_t r, c;
  pc::bios::GetCursorPosition(&r, &c);
  return r;
}
uint8_t Column() {
  uint8_t r, c;
  pc::bios::GetCursorPosition(&r, &c);
  return c;
}

TEST(AnsiTeletype, ColoursTakeThePcAttributes) {
  pc::test::BuildMachine();
  pc::console::AnsiTeletype tty;
  // An attribute holds the background in its high digit and the foreground in the low one: blue is
  // 1, red 4 and bright adds 8, which gives 0x1C. Reversing green on black swaps 0x02 into 0x20.
  Put(tty, "a\033[1;31;44mb\033[0mc\033[32;7md\033[5;33m\033[me");
  EXPECT_EQ(RowText(0, 0, 5), "abcde");
  EXPECT_EQ(At(0, 0).attr, 0x07);
  EXPECT_EQ(At(0, 1).attr, 0x1C) << "bright red on blue";
  EXPECT_EQ(At(0, 2).attr, 0x07);
  EXPECT_EQ(At(0, 3).attr, 0x20) << "green reversed";
  EXPECT_EQ(At(0, 4).attr, 0x07) << "an empty SGR resets";
}

TEST(AnsiTeletype, CursorMovesEraseAndUnknownSequences) {
  pc::test::BuildMachine();
  pc::console::AnsiTeletype tty;
  Put(tty, "\033[5;10Hxyz");
  EXPECT_EQ(RowText(4, 9, 3), "xyz");
  // After xyz the cursor is in column 12; two left is column 10, and the erase from there removes
  // y and z.
  Put(tty, "\033[2D\033[K");
  EXPECT_EQ(RowText(4, 9, 3), "x  ");
  // The saved place is row 4, column 10. Home, three down and four right put the star at row 3,
  // column 4, before the restore brings the plus back.
  Put(tty, "\033[s\033[H\033[3B\033[4C*\033[u+");
  EXPECT_EQ(At(3, 4).ch, '*');
  EXPECT_EQ(At(4, 10).ch, '+');
  Put(tty, "\033[?25l\033[6n\033]0;title\x07!");
  EXPECT_EQ(Row(), 4);
  EXPECT_EQ(Column(), 12) << "no byte of a private or unknown sequence shows";
  EXPECT_EQ(RowText(4, 9, 3), "x+!");
  Put(tty, "\033[44m\033[2J");
  EXPECT_EQ(At(4, 9).ch, ' ');
  EXPECT_EQ(At(24, 79).attr, 0x17) << "erase takes the current colour";
  EXPECT_EQ(Row(), 0);
  EXPECT_EQ(Column(), 0);
}

TEST(AnsiTeletype, TabsLineEndsAndTheBell) {
  pc::test::BuildMachine();
  pc::console::AnsiTeletype tty;
  // The tab goes on to column 8. The backspace returns to column 0, so e replaces d.
  Put(tty, "ab\tc\r\nd\x08" "e\a");
  EXPECT_EQ(RowText(0, 0, 9), "ab      c");
  EXPECT_EQ(At(1, 0).ch, 'e');
  EXPECT_EQ(Column(), 1) << "a bell takes no cell";
  EXPECT_TRUE(tty.TakeBell());
  // Asking for the bell also clears it, so one BEL is reported once.
  EXPECT_FALSE(tty.TakeBell());
}

}  // namespace
