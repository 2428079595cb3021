// Text that vyx-monitor reads from a run directory or a session (a
// session's description, an end record, a refusal) comes from whoever owns
// that directory, and goes to the sysop's terminal: it is shown as CP437,
// every control code and DEL escaped, so no byte of it acts on the terminal.
#pragma once

#include <string>

namespace monitor {

// C0 controls and DEL as \xHH; 80h to FFh as their CP437 characters in UTF-8.
std::string Shown(const std::string& text);

// A one-line reason from the monitor's side of the socket: a refusal's text,
// which the session wrote, is shown as above; the rest is the monitor's own.
std::string ShownReason(const std::string& why);

}  // namespace monitor
