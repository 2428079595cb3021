// Building a monitor's machine.
#include "pc/monitor_machine/monitor_machine.h"

#include <cstdlib>

#include "pc/bios/bios.h"
#include "pc/dos/internal.h"
#include "pc/local/internal.h"
#include "pc/machine/internal.h"

namespace pc {

void BuildForMonitor() {
  internal::Build(false);
  std::atexit(internal::AtProcessExit);
  internal::StartClock();
  console::StartFromEnvironment();
  bios::AttachKeyboardFromEnvironment();
}

}  // namespace pc
