// The running sessions and the last ends of the nodes, one line each.
#pragma once

#include <string>

namespace monitor {

// Prints the list on standard output; returns the exit status. A user
// named: that user's doors' run directory.
int ListSessions(const std::string& user);

}  // namespace monitor
