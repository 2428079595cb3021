// The directory purge: deletes every ordinary file in one directory.
#pragma once

// Runs the purge for the program's arguments (argv[0] is the program name)
// and gives the exit status: 1 for a wrong command line, 0 otherwise.
int PurgeDir(int argc, const char* const* argv);

// Drops the name list (tests only).
void ResetPurge();
