// What the parts of pc/host tell the layers above them in pc/: the guard of
// the children's process groups.
#pragma once

#include <cstdint>

namespace pc::internal {

// --- The guard of the children's process groups (child_guard.cpp): once
// the door is gone, whatever ended it, the groups are ended too. At the end
// of the process the guard ends the groups still there, and the door waits
// for it.
bool GuardGroup(int group);
// Whether a process of the group is still there (zombies do not count).
bool GroupAlive(int group);
// How long a told group of children has to end before it is killed.
constexpr int64_t kChildGraceNs = 2000000000LL;

}  // namespace pc::internal
