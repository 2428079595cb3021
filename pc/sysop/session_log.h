// The sysop's session log: with VYX_LOG=PATH one line per event is appended,
// "YYYY-MM-DD HH:MM:SS node N EVENT", each in one write on a descriptor
// opened for appending, so lines of several nodes in one file never mix.
// Without VYX_LOG the lines that the sysop must not miss (a monitor that is
// off, an end with status 255) go to the system log; an end with status 255
// goes there in any case. The log is opened without following a symbolic
// link, and an entry that cannot be written whole leaves nothing of itself;
// either gives one warning a session in the system log, and on standard
// error once the line is known, unless standard error is the caller's line.
#pragma once

#include <string>

namespace pc::sessionlog {

// The session of node N begins: events are written from now on, and the
// end is written when the process ends.
void Start(int node);

enum class Route {
  Log,           // VYX_LOG only
  LogOrSystem,   // VYX_LOG, else the system log
  LogAndSystem,  // VYX_LOG and the system log
  System,        // the system log only, as a warning
};
void Event(const std::string& event, Route route = Route::Log);

// A text for the inside of double quotes: '"' and control characters become
// blanks, and each line end (a run of CR and LF) one blank, leading and
// trailing ones dropped, so every entry stays one line.
std::string Quoted(const char* text);

// Why the session ends, as the end entry names it ("no-carrier",
// "error \"...\""); the first reason noted is kept. Without one the end is
// "signal" on SIGTERM or SIGINT, else "normal".
void NoteEnd(const std::string& reason);

// Every end is also kept as the node's last end in this directory.
void KeepLastEndIn(const std::string& directory);

// The last end of node N kept in a run directory, or "" when none.
std::string LastEnd(const std::string& directory, int node);

// Test seams: forget the session; the system log's socket elsewhere
// (pc/test_session_log.cpp, built into test programs only).
void Reset();
void SetSystemLogForTest(const std::string& path);

}  // namespace pc::sessionlog
