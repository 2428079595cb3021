// DOS services on the POSIX host: files by DOS or POSIX path, streams in text
// and binary mode, directory search, environment, current directory, the
// clock, and the console handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::dos {

// DOS error numbers that the system sees.
enum Error : int {
  kOk = 0,
  kInvalidFunction = 1,   // also "invalid argument": sharing not supported
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kArenaTrashed = 7,      // used for a command tail over 128 characters
  kNotEnoughMemory = 8,
  kBadFormat = 11,
  kInvalidAccess = 12,
  kInvalidData = 13,
  kNoMoreFiles = 18,
  kWriteFault = 29,
  kReadFault = 30,
  kSharingViolation = 32,
  kDiskFull = 39,
  kFileExists = 80,
};

// File attributes.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

// Open modes (INT 21h 3Dh AL): access in bits 0-2, sharing in bits 4-6.
constexpr int kAccessRead = 0;
constexpr int kAccessWrite = 1;
constexpr int kAccessReadWrite = 2;
constexpr int kShareCompat = 0x00;
constexpr int kShareDenyNone = 0x40;

// The host path of a DOS or POSIX path: X: maps to VYX_DRIVE_X (C: is /),
// backslashes are separators, and a component that does not exist as written
// is matched without regard to case. A path that begins with a separator
// starts at the current drive's root, and ".." at a drive's root stays
// there, so a drive mapped to a directory confines every DOS path. Never
// fails; a missing file keeps the name as written.
std::string HostPath(const char* path);
// The full DOS form of a path ("C:\BBS\FILES"), the names as the host has
// them; the path need not exist.
std::string FullPath(const char* path);
// True when two DOS paths name one file (a hard link included); two names
// that do not exist are one file when they lead to the same place.
bool SameFile(const char* a, const char* b);

// --- Handles (INT 21h 3Ch-42h). Each returns a DOS error, kOk on success.
int Open(const char* path, int mode, int* handle);
int Create(const char* path, int* handle);  // truncates
// A file that the sysop's configuration names (VYX.CFG, a drop file, a
// script): a host path as written, outside the drive rules.
int OpenConfigured(const char* path, int mode, int* handle);
// The same file found again for reading, as the script is for every line
// of a run: most reopens are the bare open a line costs, its type looked at
// again a tenth of a second after the last look, so something put in the
// file's place that is not a file is refused within that time. Such an open
// never blocks, and a FIFO, terminal or socket fails its first read.
int ReopenConfigured(const char* path, int* handle);
// The absolute host form of such a path, written to out when it fits (out
// is left as it is otherwise); out may be path itself.
void AbsolutePath(const char* path, char* out, size_t size);
int Close(int handle);
int Read(int handle, void* buffer, size_t count, size_t* got);
// A write of no bytes to a file cuts it at the file pointer, as on DOS.
int Write(int handle, const void* buffer, size_t count, size_t* put);
// whence 0 start, 1 current, 2 end
int Seek(int handle, int64_t offset, int whence, int64_t* position);
int HostFd(int handle);  // -1 for a handle that is not open
// 5701h: the file's date and time, seconds since the epoch.
int SetFileTime(int handle, int64_t mtime);

// --- Names.
int GetAttributes(const char* path, uint8_t* attributes);  // 43h
int Delete(const char* path);  // refuses a read-only file: access denied
int Rename(const char* from, const char* to);
int MakeDir(const char* path);
int RemoveDir(const char* path);
int ChangeDir(const char* path);
// The current directory as DOS shows it: drive, colon, backslashes. Each
// drive keeps its own (its root until a ChangeDir sets it); ChangeDir to
// another drive's directory leaves the current drive as it is.
std::string CurrentDir();
std::string CurrentDir(char drive);
char CurrentDrive();  // 'C'
// 36h: the bytes free on the drive that holds a path, and its volume serial
// number (440Dh 66h).
struct DiskSpace {
  uint64_t freeBytes = 0;
  uint32_t serial = 0;
};
int GetDiskSpace(const char* path, DiskSpace* space);

// --- Directory search (4Eh/4Fh), with the DOS attribute mask rules: ordinary
// files always match; hidden, system and directories only when asked for.
struct FindData {
  std::string name;  // as on the host, whole (host names can be long)
  uint8_t attributes = 0;
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since the epoch
  // search state
  std::string dir, pattern;
  uint8_t mask = 0;
  void* cursor = nullptr;
  ~FindData();
};
int FindFirst(const char* pattern, uint8_t mask, FindData* find);
int FindNext(FindData* find);
// Matches a name against a DOS wild-card pattern: the extension is what
// follows the last dot (none without a dot), the base what precedes it; '*'
// matches the rest of its part and never crosses that dot; '?' matches one
// character, or none at the end of a part; case is ignored. A pattern with
// no dot matches names without an extension ("*" alone: every name), so
// "*." is the names without one. Host names longer than 8.3 are matched
// whole, as written.
bool WildMatch(const char* pattern, const char* name);

// --- Streams, as the C library gives them over handles. Text mode ("r",
// "rt", "a", "at", "w") turns CR LF into a newline on reading, stops at
// Ctrl-Z, and writes a newline as CR LF; binary mode ("rb", "ab", "wb")
// passes bytes as they are.
struct Stream;
Stream* Fopen(const char* path, const char* mode);
Stream* Fdopen(int handle, const char* mode);  // nullptr: could not set up
// Reads up to size-1 characters, up to and including a newline; nullptr at
// end of file (or error) before any character.
char* Fgets(char* buffer, int size, Stream* stream);
size_t Fread(void* buffer, size_t count, Stream* stream);
int Fputs(const char* text, Stream* stream);  // kOk or a DOS error
int Fwrite(const void* buffer, size_t count, Stream* stream);  // kOk or error
int Fseek(Stream* stream, int64_t offset, int whence);
int64_t Ftell(Stream* stream);
int Fclose(Stream* stream);  // flushes; kOk or the DOS error of the flush
int StreamHandle(Stream* stream);
// A piece of a text file is what one Fgets(buffer, size) call gives: a line,
// or as much of a longer line as the buffer holds ($READ's index counts
// them). FgetsNth gives piece n (0-based) of a stream just opened for
// reading in text mode, as the nth of successive Fgets calls would, nullptr
// when the file has fewer pieces. Where each piece starts is kept per file while the file is
// unchanged, so a late piece of a long file costs one read instead of n.
char* FgetsNth(Stream* stream, int64_t n, char* buffer, int size);
int LastError();  // DOS error of the last failed call of this file

// --- Environment. A PATH without semicolons is shown in DOS form.
const char* GetEnv(const char* name);  // nullptr when not set
void SetEnv(const char* name, const char* value);  // nullptr removes
// Every "NAME=value" entry, for SET.
const char* const* Environment();

// --- Clock: read from the host once, then run on the machine clock.
struct DateTime {
  int year, month, day, weekday;  // month 1-12, weekday 0 Sunday
  int hour, minute, second, hundredths;
};
DateTime Now();
// A file's date and time (FindData's mtime) as the local time DOS shows.
DateTime FileDateTime(int64_t mtime);
// "Www Mmm dd hh:mm:ss yyyy", 24 characters and a terminator.
void DateTimeText(char out[25]);
// The machine time at which the DOS clock next turns to a new second.
int64_t NextSecond();

// --- Console handles 0, 1 and 2.
void WriteStdout(const void* bytes, size_t count);  // the local console
void WriteStderr(const void* bytes, size_t count);  // never the caller
bool ConsoleInputReady();  // 0Bh: a key waits at the keyboard

}  // namespace pc::dos
