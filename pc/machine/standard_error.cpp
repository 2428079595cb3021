// Standard error, held until the line is known.
#include "pc/machine/standard_error.h"

#include <string>

#include "pc/machine/internal.h"
#include "pc/machine/write_all.h"

namespace pc {
namespace {

struct StandardErrorState {
  bool held = false;
  std::string heldErrors;
};
StandardErrorState standardError;

}  // namespace

namespace internal {

// Drops any bytes still held, unwritten, and ends the hold.
void ResetStandardError() { standardError = StandardErrorState(); }
void HoldStandardError() { standardError.held = true; }
bool StandardErrorHeld() { return standardError.held; }

// Ends the hold without writing anything: the caller gets the only copy of the bytes, and later
// writes go straight to descriptor 2.
std::string TakeHeldErrors() {
  std::string errors;
  errors.swap(standardError.heldErrors);
  standardError.held = false;
  return errors;
}

void WriteHeldErrorsAtExit() {
  if (!standardError.held || standardError.heldErrors.empty()) return;
  WriteAll(2, standardError.heldErrors.data(), standardError.heldErrors.size());
  // The hold stays on, so emptying the buffer is what keeps a second call from writing the same
  // bytes again.
  standardError.heldErrors.clear();
}

}  // namespace internal

void WriteStandardError(const void* bytes, size_t count) {
  if (standardError.held) {
    // Appended by count, so NUL bytes are kept too.
    standardError.heldErrors.append(static_cast<const char*>(bytes), count);
    return;
  }
  internal::FlushLocalConsole();
  WriteAll(2, bytes, count);
}

}  // namespace pc
