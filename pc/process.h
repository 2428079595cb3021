// DOS process services: run a program and wait for it (4Bh), and run a
// command line through the command interpreter named by COMSPEC.
#pragma once

namespace pc::dos {

// Runs a program with the word list as its arguments (argv[0] is the program
// name), waiting for its end. A name without an extension is tried as
// written, then with .com and .exe. Returns the exit status, or -1 with
// *error set (2 not found, 3 missing directory, 7 tail over 128 characters).
int Spawn(const char* program, char* const argv[], int* error);

// Runs COMSPEC with "/c" and the line (the tail at most 128 characters).
// Unset COMSPEC means the doscmd beside the running program, else the
// installed one. Returns the
// interpreter's exit status, or -1 with *error set (2 interpreter not found,
// 7 line too long).
int RunCommandLine(const char* line, int* error);

}  // namespace pc::dos
