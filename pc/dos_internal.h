// What the DOS services of pc/ share among their files.
#pragma once

#include <cstdint>
#include <string>

namespace pc::dos {

// Drive mapping and separators only; touches no file.
std::string SimpleHostPath(const char* path);
// Matches missing components without regard to case.
std::string ResolveCase(const std::string& path);
// The DOS error for a host errno; pathOp tells "path not found" apart.
int FromErrno(int err, bool pathOp);
// Opens a host file for a DOS handle: returns a DOS error.
int OpenHostFile(const char* path, int flags, int* handle);

struct Stream;
// The file offset of the next raw byte of a stream that only reads, known
// without a system call; -1 when it is not known (after a relative seek).
int64_t StreamOffset(const Stream* stream);
bool StreamFailed(const Stream* stream);  // a read or write has failed

}  // namespace pc::dos
