// vyx-monitor's messages on standard error, through the machine's standard
// error as the other helper programs write theirs.
#pragma once

#include <string>

namespace monitor {

// "vyx-monitor: <why>" and a newline.
void Complain(const std::string& why);
// The text as it is.
void WriteError(const std::string& text);

}  // namespace monitor
