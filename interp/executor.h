// The line executor: runs the line held in the WordTable.
#pragma once

#include <cstdint>

// nextPos is the position of the line after this one; jumps change it.
// Returns an ErrorCode, 0 when the line ran.
int ExecuteLine(int32_t& nextPos);
