// The machine of a small utility (purgedir): clock, signals and a plain
// console; no screen is drawn, no keyboard is read and no serial line is
// plugged in.
#pragma once

namespace pc {

void BuildForUtility();

}  // namespace pc
