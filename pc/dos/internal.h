// What the DOS services of pc/ share among their files, and what the
// programs' machines and the test machine set in them.
#pragma once

#include <cstdint>
#include <cstddef>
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

// The folder of the running program (a build folder, an unpacked copy, the
// installed one): where the programs it ships with are looked for first.
// "." when it cannot be told.
std::string ProgramDirectory();

}  // namespace pc::dos

namespace pc::console {
class Screen;
}

namespace pc::test {
// The DOS operations that the test machine can make fail (test_machine.h).
enum class DosOp { Open, Read, Write, Seek, Close, Create };
}  // namespace pc::test

namespace pc::internal {

// The start that every program's machine shares: the machine on the host's
// clock, then the DOS clock read from the host.
void StartProgramMachine();
// The DOS clock: read from the host once, then run on the machine clock.
void StartClock();
void StartManualClock(int64_t localSeconds);  // seconds since 1970, local
void SetManualTimeOfDay(int hour, int minute, int second);

// DOS file services' test seam.
void ResetFiles();
void FailNth(int op, int nth, int error);
int TakeFailure(int op);  // the DOS error to fail this call with, or 0
// The piece index of text files: forgotten, and how many starts it holds for
// a path (0 when none).
void ResetPieceIndex();
size_t IndexedPieces(const char* path);
// How long ago a file must have changed to be indexed (2 seconds).
void SetPieceSettling(int64_t ns);

// A running child program (child_process.cpp): started with fork and exec in
// a process group of its own under the guard, waited for in the one host
// wait, ended when the door must end.
struct ChildStart {
  const char* path;
  char* const* argv;
  char* const* envp;
  // The pseudo-terminal the child gets as its own controlling terminal and
  // standard streams, with its master feeding screen; nullptr: the child
  // inherits the standard streams (and the terminal, when the door has it).
  const char* ptySlave = nullptr;
  int ptyMaster = -1;
  console::Screen* screen = nullptr;
};

// Runs the child to its end and gives its exit status (128 + the signal that
// ended it), or -1 with the errno of a start that failed in *error. A SIGTERM
// or SIGINT meanwhile, or a caller gone for good, ends the child: its group
// is told with SIGHUP and SIGTERM, given 2 seconds, then killed. The caller
// acts on the signal or the caller's end once it has put the console back.
int RunChild(const ChildStart& start, int* error);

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
