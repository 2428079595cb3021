// What the DOS services of pc/ share among their files.
#pragma once

#include <cstdint>
#include <string>

namespace pc::dos {

// Drive mapping, separators and ".." (never above a drive's root) only;
// touches no file.
std::string SimpleHostPath(const char* path);
// A path as the sysop's configuration gives it: a POSIX path is the host's,
// outside the drive rules (a drive letter still maps to its directory).
// The simple form touches no file; the other matches case as HostPath does.
std::string ConfiguredSimplePath(const char* path);
std::string ConfiguredHostPath(const char* path);
// Matches missing components without regard to case.
std::string ResolveCase(const std::string& path);
// The DOS error for a host errno; pathOp tells "path not found" apart.
int FromErrno(int err, bool pathOp);
// True for CON, NUL, PRN, AUX and COM1-COM8, in any directory.
bool IsDeviceName(const char* path);
// Opens a host file for a DOS handle: returns a DOS error.
// configured: the path is the sysop's, a host path.
// reopened: the file was opened and its type checked before (see
// ReopenConfigured).
int OpenHostFile(const char* path, int flags, int* handle, bool configured = false, bool reopened = false);
// The host directory of a PATH entry as the system sees it (DOS form).
std::string PathDirectoryHost(const char* entry);

struct Stream;
// The file offset of the next raw byte of a stream that only reads, known
// without a system call; -1 when it is not known (after a relative seek).
int64_t StreamOffset(const Stream* stream);
bool StreamFailed(const Stream* stream);  // a read or write has failed

}  // namespace pc::dos

namespace pc::internal {

// The drives' current directories as a command interpreter hands them back
// to the program that ran it (directory_report.cpp carries them).
bool EncodeDirectories(std::string* table);
void ApplyDirectories(const std::string& table);
// At the first use of a DOS path: a table handed down by the parent
// becomes this process's, if the host directory agrees with it.
bool TakeDirectories(const std::string& table);
bool InheritDirectories();
void ResetDirectories();

}  // namespace pc::internal
