// The private directory of a DOS program's run outlives no door: it is
// removed once the door is gone, whatever ended it, after the emulator's
// group. Internal to pc/dos.
#pragma once

#include <string>

namespace pc::internal {

// From the directory's making: it is removed if the door goes.
void GuardDirectory(const std::string& directory);
// The emulator's group, which is ended first.
void GuardDirectoryOf(int group);
// The door has removed the directory itself.
void ForgetDirectory();

}  // namespace pc::internal
