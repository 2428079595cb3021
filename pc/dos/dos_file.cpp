// DOS file handles, names and directory search on the host. Handles 0-2 are
// the console; CON, NUL and COM1-COM8 open as devices.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/dos/com_device.h"
#include "pc/dos/dos.h"
#include "pc/dos/internal.h"
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc::dos {
namespace {

enum class Kind { Closed, File, Console, Null, Com };

struct HandleEntry {
  Kind kind = Kind::Closed;
  int fd = -1;
  bool append = false;
  // The DOS file pointer, kept here: reads and writes go to it with pread
  // and pwrite, so a seek costs no system call.
  int64_t position = 0;
  CharDevice* com = nullptr;  // the port's own: not closed with the handle
};

constexpr size_t kMaxHandles = 255;

struct Failure {
  int op;
  uint64_t at;
  int error;
};

struct FileState {
  std::vector<HandleEntry> handles;
  uint64_t calls[6] = {};
  std::vector<Failure> failures;
  bool reopenLooked = false;  // ReopenConfigured has looked at the type, at:
  int64_t reopenCheckedAt = 0;
};
FileState files;

// How long a reopened file goes without its type being looked at again: a
// FIFO or an endless device put in the script's place is refused within it.
constexpr int64_t kReopenCheckNs = 100000000;

void EnsureHandles() {
  if (files.handles.empty()) {
    files.handles.resize(5);
    for (int i = 0; i < 3; ++i) files.handles[i].kind = Kind::Console;
    files.handles[3].kind = Kind::Null;  // AUX
    files.handles[4].kind = Kind::Null;  // PRN
  }
}

int NewHandle(HandleEntry entry, int* handle) {
  EnsureHandles();
  for (size_t i = 5; i < files.handles.size(); ++i) {
    if (files.handles[i].kind == Kind::Closed) {
      files.handles[i] = std::move(entry);
      *handle = static_cast<int>(i);
      return kOk;
    }
  }
  if (files.handles.size() >= kMaxHandles) {
    if (entry.fd >= 0) close(entry.fd);
    return kTooManyOpenFiles;
  }
  files.handles.push_back(std::move(entry));
  *handle = static_cast<int>(files.handles.size() - 1);
  return kOk;
}

HandleEntry* Lookup(int handle) {
  EnsureHandles();
  if (handle < 0 || static_cast<size_t>(handle) >= files.handles.size()) return nullptr;
  HandleEntry* e = &files.handles[handle];
  return e->kind == Kind::Closed ? nullptr : e;
}

// The device a name stands for, whatever directory is in front of it: "CON",
// "NUL", "COM3", each with or without a colon or extension.
Kind DeviceName(const char* path, int* com) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') {
      if (*p == ':' && p[1] == 0) break;
      base = p + 1;
    }
  char word[8] = {};
  size_t n = 0;
  while (base[n] && base[n] != ':' && base[n] != '.' && n < 6) {
    word[n] = static_cast<char>(toupper(static_cast<unsigned char>(base[n])));
    ++n;
  }
  if (base[n] && base[n] != ':' && base[n] != '.') return Kind::Closed;
  if (strcmp(word, "CON") == 0) return Kind::Console;
  if (strcmp(word, "NUL") == 0 || strcmp(word, "PRN") == 0 || strcmp(word, "AUX") == 0)
    return Kind::Null;
  if (n == 4 && strncmp(word, "COM", 3) == 0 && word[3] >= '1' && word[3] <= '8') {
    *com = word[3] - '0';
    return Kind::Com;
  }
  return Kind::Closed;
}

int OpenDevice(Kind kind, int com, int* handle) {
  HandleEntry e;
  e.kind = kind;
  if (kind == Kind::Com) {
    e.com = OpenComDevice(com);
    if (!e.com) return kFileNotFound;
  }
  return NewHandle(std::move(e), handle);
}

int Injected(test::DosOp op) { return internal::TakeFailure(static_cast<int>(op)); }

uint8_t AttributesOf(const std::string& name, const struct stat& st) {
  uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= kAttrHidden;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) a |= kAttrSystem;
  if (S_ISREG(st.st_mode)) a |= kAttrArchive;
  return a;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsDeviceName(const char* path) {
  int com = 0;
  return DeviceName(path, &com) != Kind::Closed;
}

int FromErrno(int err, bool pathOp) {
  switch (err) {
    case ENOENT:
      return pathOp ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case ENOTEMPTY:
    case EEXIST:
      return err == EEXIST ? kFileExists : kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOSPC:
    case EFBIG:  // the file-size limit, a full disk to a DOS program
    case EDQUOT:
      return kDiskFull;
    case EINVAL:
      return kInvalidFunction;
    default:
      return kAccessDenied;
  }
}

// A file that is missing tells "file not found" from "path not found" by
// whether its directory exists.
static int MissingError(const std::string& host) {
  size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return kFileNotFound;
  std::string dir = slash == 0 ? "/" : host.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kFileNotFound;
  return kPathNotFound;
}

// A file whose DOS read-only attribute is set (no owner write permission)
// is never created over, truncated or written, even by root, whom the
// host's permissions do not stop.
static bool WriteRefused(const std::string& host, int flags) {
  if ((flags & O_ACCMODE) == O_RDONLY) return false;
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

// A DOS file is a regular file or a directory. A FIFO, a socket or a host
// device would block the open, never end a read, or take writes for ever, so
// it is refused as access denied; the open itself never blocks (a FIFO
// without a writer), and the type is checked on the descriptor it gave, so
// nothing can be swapped in between. O_NOCTTY: a terminal never becomes ours.
// A file reopened after its check keeps O_NONBLOCK, which a regular file
// ignores and which makes anything swapped in for it fail its read instead
// of blocking.
static int OpenRegular(const char* host, int flags, bool reopened = false) {
  int fd = open(host, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return errno == ENXIO ? -EACCES : -errno;  // a FIFO without a reader
  if (reopened) return fd;
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    close(fd);
    return -EACCES;
  }
  fcntl(fd, F_SETFL, flags & O_APPEND);  // O_NONBLOCK off: the only status flag asked for stays
  return fd;
}

int OpenHostFile(const char* path, int flags, int* handle, bool configured, bool reopened) {
  Deliver();
  std::string host = configured ? ConfiguredSimplePath(path) : SimpleHostPath(path);
  // A file created over one whose name differs only in case is that file.
  if (flags & O_CREAT) host = ResolveCase(host);
  if (WriteRefused(host, flags)) return kAccessDenied;
  int fd = OpenRegular(host.c_str(), flags, reopened);
  if (fd == -ENOENT) {
    std::string resolved = ResolveCase(host);
    if (resolved != host) {
      host = resolved;
      if (WriteRefused(host, flags)) return kAccessDenied;
      fd = OpenRegular(host.c_str(), flags, reopened);
    }
  }
  if (fd < 0) return fd == -ENOENT ? MissingError(host) : FromErrno(-fd, false);
  // A directory opened for reading is refused at its first read (EISDIR),
  // and a stream is never set up over one.
  HandleEntry e;
  e.kind = Kind::File;
  e.fd = fd;
  e.append = (flags & O_APPEND) != 0;
  return NewHandle(std::move(e), handle);
}

int Open(const char* path, int mode, int* handle) {
  ++files.calls[static_cast<int>(test::DosOp::Open)];
  if (int err = Injected(test::DosOp::Open)) return err;
  int com = 0;
  if (Kind k = DeviceName(path, &com); k != Kind::Closed) return OpenDevice(k, com, handle);
  int access = mode & 7;
  if (access > 2) return kInvalidAccess;
  int flags = access == kAccessRead ? O_RDONLY : access == kAccessWrite ? O_WRONLY : O_RDWR;
  return OpenHostFile(path, flags, handle);
}

int OpenConfigured(const char* path, int mode, int* handle) {
  ++files.calls[static_cast<int>(test::DosOp::Open)];
  if (int err = Injected(test::DosOp::Open)) return err;
  int access = mode & 7;
  if (access > 2) return kInvalidAccess;
  int flags = access == kAccessRead ? O_RDONLY : access == kAccessWrite ? O_WRONLY : O_RDWR;
  return OpenHostFile(path, flags, handle, true);
}

int ReopenConfigured(const char* path, int* handle) {
  ++files.calls[static_cast<int>(test::DosOp::Open)];
  if (int err = Injected(test::DosOp::Open)) return err;
  int64_t now = pc::Now();
  bool checked = files.reopenLooked && now - files.reopenCheckedAt < kReopenCheckNs;
  if (!checked) {
    files.reopenLooked = true;
    files.reopenCheckedAt = now;
  }
  return OpenHostFile(path, O_RDONLY, handle, true, checked);
}

int Create(const char* path, int* handle) {
  if (int err = Injected(test::DosOp::Create)) return err;
  int com = 0;
  if (Kind k = DeviceName(path, &com); k != Kind::Closed) return OpenDevice(k, com, handle);
  return OpenHostFile(path, O_WRONLY | O_CREAT | O_TRUNC, handle);
}

int Close(int handle) {
  if (int err = Injected(test::DosOp::Close)) return err;
  HandleEntry* e = Lookup(handle);
  if (!e) return kInvalidHandle;
  if (handle < 5) return kOk;  // the standard handles stay
  int result = kOk;
  if (e->fd >= 0 && close(e->fd) != 0 && errno != EINTR) result = FromErrno(errno, false);
  *e = HandleEntry();
  return result;
}

int Read(int handle, void* buffer, size_t count, size_t* got) {
  *got = 0;
  if (int err = Injected(test::DosOp::Read)) return err;
  HandleEntry* e = Lookup(handle);
  if (!e) return kInvalidHandle;
  switch (e->kind) {
    case Kind::File: {
      Deliver();
      ssize_t n;
      do n = pread(e->fd, buffer, count, e->position);
      while (n < 0 && errno == EINTR);
      if (n < 0) return FromErrno(errno, false);
      *got = static_cast<size_t>(n);
      e->position += n;
      return kOk;
    }
    case Kind::Console: {
      // A read from the console takes keys as DOS's line input gives them.
      auto* out = static_cast<uint8_t*>(buffer);
      while (*got < count) {
        uint8_t ch = static_cast<uint8_t>(bios::ReadKey() & 0xFF);
        if (ch == '\r') {
          out[(*got)++] = '\r';
          if (*got < count) out[(*got)++] = '\n';
          break;
        }
        out[(*got)++] = ch;
      }
      return kOk;
    }
    case Kind::Null:
      return kOk;
    case Kind::Com:
      return e->com->Read(buffer, count, got);
    default:
      return kInvalidHandle;
  }
}

// True while the file ends at end with the bytes given: nothing has been
// appended behind them. A descriptor that cannot read is judged by its size.
static bool EndsWith(int fd, off_t end, const char* bytes, size_t count) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size != end) return false;
  char piece[4096];
  for (size_t at = 0; at < count;) {
    size_t want = std::min(sizeof piece, count - at);
    ssize_t n = pread(fd, piece, want, end - static_cast<off_t>(count - at));
    if (n < 0 && errno == EBADF) return true;
    if (n != static_cast<ssize_t>(want) || memcmp(piece, bytes + at, want) != 0) return false;
    at += want;
  }
  return true;
}

// What is appended goes in one write, so the entries of several nodes in one
// log never interleave. A write cut short (a full disk, a file-size limit) is
// taken back, so no half entry is left for the next one to continue; but
// only while the file still ends with exactly what this write added, since
// another node may have appended behind it meanwhile.
static int AppendWhole(HandleEntry* e, const void* buffer, size_t count, size_t* put) {
  ssize_t n;
  do n = write(e->fd, buffer, count);
  while (n < 0 && errno == EINTR);
  if (n < 0) return FromErrno(errno, false);
  off_t end = lseek(e->fd, 0, SEEK_CUR);
  if (end >= 0) e->position = end;
  if (static_cast<size_t>(n) == count) {
    *put = count;
    return kOk;
  }
  *put = static_cast<size_t>(n);
  if (n > 0 && end >= n && EndsWith(e->fd, end, static_cast<const char*>(buffer), *put) &&
      ftruncate(e->fd, end - n) == 0) {
    *put = 0;
    e->position = end - n;
  }
  return kDiskFull;
}

int Write(int handle, const void* buffer, size_t count, size_t* put) {
  *put = 0;
  if (int err = Injected(test::DosOp::Write)) return err;
  HandleEntry* e = Lookup(handle);
  if (!e) return kInvalidHandle;
  switch (e->kind) {
    case Kind::File: {
      Deliver();
      if (e->append) return AppendWhole(e, buffer, count, put);
      if (count == 0) return ftruncate(e->fd, e->position) == 0 ? kOk : FromErrno(errno, false);
      const char* p = static_cast<const char*>(buffer);
      while (*put < count) {
        ssize_t n = pwrite(e->fd, p + *put, count - *put, e->position);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? FromErrno(errno, false) : kDiskFull;
        *put += static_cast<size_t>(n);
        e->position += n;
      }
      return kOk;
    }
    case Kind::Console:
      if (handle == 2)
        WriteStderr(buffer, count);
      else
        WriteStdout(buffer, count);
      *put = count;
      return kOk;
    case Kind::Null:
      *put = count;
      return kOk;
    case Kind::Com:
      return e->com->Write(buffer, count, put);
    default:
      return kInvalidHandle;
  }
}

int Seek(int handle, int64_t offset, int whence, int64_t* position) {
  if (int err = Injected(test::DosOp::Seek)) return err;
  HandleEntry* e = Lookup(handle);
  if (!e) return kInvalidHandle;
  if (e->kind != Kind::File) {
    if (position) *position = 0;
    return kOk;
  }
  int64_t base = 0;
  if (whence == 1) {
    base = e->position;
  } else if (whence == 2) {
    struct stat st;
    if (fstat(e->fd, &st) != 0) return FromErrno(errno, false);
    base = st.st_size;
  } else if (whence != 0) {
    return kInvalidFunction;
  }
  if (base + offset < 0) return kInvalidFunction;
  e->position = base + offset;
  if (position) *position = e->position;
  return kOk;
}

int HostFd(int handle) {
  HandleEntry* e = Lookup(handle);
  if (!e) return -1;
  if (e->kind == Kind::File) return e->fd;
  if (e->kind == Kind::Console) return handle;
  return -1;
}

int SetFileTime(int handle, int64_t mtime) {
  HandleEntry* e = Lookup(handle);
  if (!e) return kInvalidHandle;
  if (e->kind != Kind::File) return kOk;
  timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
  return futimens(e->fd, times) == 0 ? kOk : FromErrno(errno, false);
}

int GetAttributes(const char* path, uint8_t* attributes) {
  Deliver();
  std::string host = HostPath(path);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return errno == ENOENT ? MissingError(host) : FromErrno(errno, true);
  *attributes = AttributesOf(BaseName(host), st);
  return kOk;
}

int Delete(const char* path) {
  Deliver();
  std::string host = HostPath(path);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return errno == ENOENT ? MissingError(host) : FromErrno(errno, true);
  // DOS refuses to delete a read-only file or a directory, even for root.
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return kAccessDenied;
  if (unlink(host.c_str()) != 0) return FromErrno(errno, true);
  return kOk;
}

int Rename(const char* from, const char* to) {
  Deliver();
  std::string a = HostPath(from), b = SimpleHostPath(to);
  struct stat st;
  if (lstat(a.c_str(), &st) != 0) return MissingError(a);
  if (lstat(b.c_str(), &st) == 0) return kAccessDenied;  // DOS never overwrites
  if (rename(a.c_str(), b.c_str()) != 0) return FromErrno(errno, true);
  return kOk;
}

int MakeDir(const char* path) {
  Deliver();
  std::string host = SimpleHostPath(path);
  if (mkdir(host.c_str(), 0777) != 0) return errno == ENOENT ? kPathNotFound : kAccessDenied;
  return kOk;
}

int RemoveDir(const char* path) {
  Deliver();
  std::string host = HostPath(path);
  if (rmdir(host.c_str()) != 0) return errno == ENOENT ? kPathNotFound : kAccessDenied;
  return kOk;
}

// --- directory search

FindData::~FindData() {
  if (cursor) closedir(static_cast<DIR*>(cursor));
}

int FindFirst(const char* pattern, uint8_t mask, FindData* find) {
  Deliver();
  if (find->cursor) {
    closedir(static_cast<DIR*>(find->cursor));
    find->cursor = nullptr;
  }
  std::string p = SimpleHostPath(pattern);
  size_t slash = p.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  find->pattern = slash == std::string::npos ? p : p.substr(slash + 1);
  if (find->pattern.empty()) find->pattern = "*.*";
  find->dir = ResolveCase(dir);
  find->mask = mask;
  DIR* d = opendir(find->dir.c_str());
  if (!d) return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : kAccessDenied;
  find->cursor = d;
  return FindNext(find);
}

int FindNext(FindData* find) {
  Deliver();
  DIR* d = static_cast<DIR*>(find->cursor);
  if (!d) return kNoMoreFiles;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if ((name == "." || name == "..") && (find->dir == "/" || !(find->mask & kAttrDirectory)))
      continue;
    if (!WildMatch(find->pattern.c_str(), name.c_str())) continue;
    struct stat st;
    std::string full = find->dir + "/" + name;
    if (stat(full.c_str(), &st) != 0) continue;
    uint8_t a = AttributesOf(name, st);
    // Ordinary files always match; hidden, system and directories only
    // when the mask asks for them.
    if ((a & kAttrHidden) && !(find->mask & kAttrHidden)) continue;
    if ((a & kAttrSystem) && !(find->mask & kAttrSystem)) continue;
    if ((a & kAttrDirectory) && !(find->mask & kAttrDirectory)) continue;
    find->name = name;
    find->attributes = a;
    find->size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    find->mtime = st.st_mtime;
    return kOk;
  }
  closedir(d);
  find->cursor = nullptr;
  return kNoMoreFiles;
}

}  // namespace pc::dos

namespace pc::internal {

void ResetFiles() {
  for (size_t i = 5; i < dos::files.handles.size(); ++i)
    if (dos::files.handles[i].fd >= 0) close(dos::files.handles[i].fd);
  dos::files = dos::FileState();
}

void FailNth(int op, int nth, int error) {
  dos::files.failures.push_back({op, static_cast<uint64_t>(nth), error});
}

int TakeFailure(int op) {
  int error = 0;
  auto& list = dos::files.failures;
  for (auto it = list.begin(); it != list.end();) {
    if (it->op == op && --it->at == 0) {
      if (!error) error = it->error;
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  return error;
}

}  // namespace pc::internal
