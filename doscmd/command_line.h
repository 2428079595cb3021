// The command interpreter's own command line and the running of one line.
#pragma once

#include <string>

namespace doscmd {

// doscmd /c LINE runs one line; without /c, lines are read from standard
// input with a prompt until its end or EXIT. Gives the exit status.
int DoscmdMain(int argc, char** argv);

// Runs one line: 0 after an internal command (whatever it reported), 1 for
// a line that cannot run at all (not an internal command, a redirection
// without a target or that cannot be opened).
int RunLine(const std::string& line);

}  // namespace doscmd
