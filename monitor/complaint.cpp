// vyx-monitor's messages on standard error.
#include "monitor/complaint.h"

#include "pc/dos/dos.h"

namespace monitor {

void WriteError(const std::string& text) { pc::dos::WriteStderr(text.data(), text.size()); }

void Complain(const std::string& why) { WriteError("vyx-monitor: " + why + "\n"); }

}  // namespace monitor
