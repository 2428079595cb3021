// The node's console for monitors and the sysop's log: the console served
// from start-up, the session described to the list, and the facts the log
// names (the caller's line, the time left, the message that ended it).
#pragma once

#include <cstdint>
#include <string>

// Serves node N's console on its monitor socket, or logs "monitor off" and
// why; the session runs the same either way.
void StartMonitor(int16_t node, const char* scriptName);

// The caller's line as VYX_COMn names it, or "local".
std::string CallerLine();
// The caller's seconds left, counted as the time limit counts them.
int32_t SecondsLeft();
// The caller is known: the list describes the session from now on.
void NoteSessionStart();
// A key from the caller: the list shows the seconds since the last one.
void NoteCallerKey();

// A chat begun by a monitor's F10 cannot hold the node: once the last
// monitor has gone and the node has no keyboard of its own, it ends.
bool ChatLeftAlone();
