// Standard error of the process: never the caller's. While descriptors 0 to
// 2 may still be the caller's line (a door before it knows its line), what
// is written waits, and goes out once the local console starts.
#pragma once

#include <cstddef>

namespace pc {

// Writes to descriptor 2 after the local console's own output, or keeps the
// bytes while standard error is held.
void WriteStandardError(const void* bytes, size_t count);

}  // namespace pc
