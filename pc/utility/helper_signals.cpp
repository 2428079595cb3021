// SIGHUP for the helper programs: the machine's own rule (a hang-up is a
// lost carrier or a detached screen) fits a door, not a helper.
#include "pc/utility/helper_signals.h"

#include <signal.h>

#include "pc/machine/machine.h"

namespace pc {
namespace {

// Acted on at the delivery point, where the terminate request that it
// raises is taken at once.
void Terminate() { raise(SIGTERM); }

}  // namespace

void EndOnHangup() { OnHangup(Terminate); }

}  // namespace pc
