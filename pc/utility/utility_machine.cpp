// Building a utility's machine.
#include "pc/utility/utility_machine.h"

#include <cstdlib>

#include "pc/dos/internal.h"
#include "pc/machine/internal.h"

namespace pc {

void BuildForUtility() {
  internal::Build(false);
  std::atexit(internal::AtProcessExit);
  internal::StartClock();
}

}  // namespace pc
