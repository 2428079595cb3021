// The script file as both passes read it: one line at a position, at most
// 128 characters, and the lines that are never split or run.
#pragma once

#include <cstdint>

enum class LineRead { Line, End, Failed };

// One line at pos into the LineBuffer: up to and including a line feed, the
// carriage return kept, at most 128 characters (the rest of a longer line is
// the next one). A first character of Ctrl-Z is the end. next is the
// position after the line.
LineRead ReadLineAt(int handle, int32_t pos, int32_t* next);
// A comment or an empty line: the LineBuffer begins with ';', CR or LF.
bool SkippedLine();
