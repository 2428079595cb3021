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

// --- A helper process of the door's (helper_process.cpp), forked like
// fork(): -1 when it cannot start; 0 in the helper, out of the door's
// session, deaf to the job-control and ending signals, with /dev/null for
// its standard streams and the read end of its pipe from the door on
// descriptor 3, all else closed; in the door the helper's pid, with the
// pipe's write end (close-on-exec) in *pipeToHelper.
int ForkHelper(int* pipeToHelper);

}  // namespace pc::internal
