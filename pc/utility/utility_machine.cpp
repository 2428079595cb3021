// Building a utility's machine.
#include "pc/utility/utility_machine.h"

#include "pc/dos/internal.h"

namespace pc {

void BuildForUtility() {
  internal::StartProgramMachine();
}

}  // namespace pc
