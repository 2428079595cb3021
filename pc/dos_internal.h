// What the DOS services of pc/ share among their files.
#pragma once

#include <string>

namespace pc::dos {

// Drive mapping and separators only; touches no file.
std::string SimpleHostPath(const char* path);
// Matches missing components without regard to case.
std::string ResolveCase(const std::string& path);
// The DOS error for a host errno; pathOp tells "path not found" apart.
int FromErrno(int err, bool pathOp);
// True for CON, NUL, PRN, AUX and COM1-COM8, in any directory.
bool IsDeviceName(const char* path);
// Opens a host file for a DOS handle: returns a DOS error.
int OpenHostFile(const char* path, int flags, int* handle);

}  // namespace pc::dos
