// Writing to a host descriptor to the end: a write cut short by a signal is
// taken up again, and a reader that has gone loses the output instead of
// hanging the door.
#pragma once

#include <cstddef>

namespace pc {

// Writes count bytes to fd; false when the descriptor takes no more.
bool WriteAll(int fd, const void* bytes, size_t count);

}  // namespace pc
