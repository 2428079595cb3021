// Watching one node full screen: its local screen live in the sysop's
// terminal, the sysop's keys sent to it as local keys; Ctrl-] detaches.
#pragma once

#include <string>

namespace monitor {

// Returns only on a refusal before the screen was taken; otherwise ends the
// program (0 on detach or when the session ends). A user named: that user's
// doors' run directory.
int AttachToNode(int node, const std::string& user);

}  // namespace monitor
