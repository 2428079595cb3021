// Building a monitor's machine.
#include "pc/monitor_machine/monitor_machine.h"

#include "pc/bios/bios.h"
#include "pc/dos/internal.h"
#include "pc/local/internal.h"

namespace pc {

void BuildForMonitor() {
  internal::StartProgramMachine();
  console::StartFromEnvironment();
  bios::AttachKeyboardFromEnvironment();
}

}  // namespace pc
