// The machine of a monitor of another session (vyx-monitor): clock, signals,
// the console screen and keyboard of the sysop's terminal; no serial line.
#pragma once

namespace pc {

void BuildForMonitor();

}  // namespace pc
