// The script writer's trace: with VYX_TRACE=FILE each record of the
// interpreter is appended to FILE in one write, so records of several nodes
// in one file never mix. The file is opened once, when the session starts:
// created with mode 0600, never through a symbolic link, and only when it is
// a regular file (a FIFO cannot hold the door). Unset or empty, nothing is
// opened. A failure goes once to the system log and ends the trace; the
// session goes on as it would without it.
#pragma once

#include <string>

namespace pc::trace {

// Opens the trace that VYX_TRACE names, for the session that the session
// log has started (its node names the report of a failure). False when
// there is none.
bool Open();
// True while the trace is open.
bool On();
// One record, whole, in one write.
void Write(const std::string& record);
// Forgets the trace (a test's fresh machine); closes what is open.
void Reset();

}  // namespace pc::trace
