// What the BIOS tells the layers above it in pc/ and the test machine.
#pragma once

#include <cstdint>

namespace pc::internal {

// The keyboard leaves the console alone while a child program has it.
void LendKeyboard(bool lent);

// The video buffer blank, the cursor home (a new test machine).
void ResetVideo();
// The ANSI driver's character: written with attr at the cursor, which then
// moves on as the teletype moves it. Not a BIOS call of the program's, so no
// delivery point: the driver runs inside one already.
void TeletypeWithAttr(uint8_t ch, uint8_t attr);
// A whole screen from elsewhere (a monitor shows a session's): cells as
// character and attribute pairs, row major, and the cursor.
void LoadVideo(const uint8_t* cells, uint8_t row, uint8_t column, bool cursorShown);

}  // namespace pc::internal
