// The running sessions and the last ends of the nodes, one line each.
#pragma once

namespace monitor {

// Prints the list on standard output; returns the exit status.
int ListSessions();

}  // namespace monitor
