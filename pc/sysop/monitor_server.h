// The session's side of the monitor: the node's local console served on
// node-N.sock in the run directory, to any number of monitors at once.
// Screens go out whole, at most every 20 ms and only when something
// changed; a monitor that is slow, frozen or gone misses screens and never
// holds the session up. Keys from monitors reach the BIOS keyboard buffer as
// keys of the local keyboard.
#pragma once

#include <cstdint>
#include <string>

namespace pc::monitor {

// The one-line description that a query gets (caller, script, times, line).
using Describe = std::string (*)();

// Serves node N in the run directory dir. Returns "" when serving, else why
// not (a path too long, another live session on the node, a socket error).
// A lock file held by the live session tells a stale socket, which is
// replaced, from a live one.
// through: the same directory as a path through its open descriptor
// (rundir::RunDir::through), which the socket, the lock and the socket's
// removal use; empty: dir.
std::string Serve(const std::string& dir, int node, Describe describe, const std::string& through = "");
bool Serving();

// Monitors attached now.
int Watchers();

// A DOS line's command starts (nullptr: it has ended). Monitors see what the
// local screen shows meanwhile, the video buffer as ever (a program's output
// reaches it when the door draws a local screen); their keys are dropped,
// since the program owns the keyboard.
void ShowDosLine(const char* command);

// Test seam: stop serving, close everything.
void ResetServer();

}  // namespace pc::monitor
