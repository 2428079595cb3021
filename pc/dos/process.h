// DOS process services: run a program and wait for it (4Bh), and run a
// command line through the command interpreter named by COMSPEC.
#pragma once

namespace pc::dos {

// Runs a program with the word list as its arguments (argv[0] is the program
// name), waiting for its end. A name without an extension is tried as
// written, then with .com and .exe. Returns the exit status, or -1 with
// *error set (2 not found, 3 missing directory, 7 tail over 128 characters).
int Spawn(const char* program, char* const argv[], int* error);

// A program found in one of PATH's directories (an entry of its DOS form):
// the directory is searched on the host as PATH names it, outside the drive
// rules; the name as Spawn takes it.
int SpawnFromPath(const char* directory, const char* name, char* const argv[], int* error);

// Runs COMSPEC with "/c" and the line (the tail at most 128 characters).
// Unset COMSPEC means the doscmd beside the running program, else the
// installed one. Returns the
// interpreter's exit status, or -1 with *error set (2 interpreter not found,
// 7 line too long). COMSPEC is a host path; the drives' current directories
// that the interpreter leaves are this program's afterwards.
int RunCommandLine(const char* line, int* error);

}  // namespace pc::dos
