// The session log, the system log's share of it and the node's last end.
#include "pc/sysop/session_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/com/serial_lines.h"
#include "pc/dos/dos.h"
#include "pc/machine/internal.h"
#include "pc/machine/standard_error.h"
#include "pc/machine/machine.h"
#include "pc/sysop/run_dir.h"
#include "pc/sysop/session_log_state.h"

namespace pc::sessionlog {

detail::LogState detail::logState;

namespace {

using detail::LogState;
LogState& state = detail::logState;

std::string Stamp() {
  dos::DateTime d = dos::Now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year % 10000, d.month, d.day,
                d.hour, d.minute, d.second);
  return text;
}

void ToSystemLog(int priority, const std::string& text);

bool WriteWhole(int fd, const std::string& text) {
  ssize_t n;
  do {
    n = write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(text.size());
}

// Another node's door holds the log's lock only for one entry; one that
// holds it longer (a user of the same file) gets the entry appended
// unlocked, never a door that waits.
bool LockLog(int fd) {
  for (int tries = 0; tries < 100; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    usleep(1000);
  }
  return false;
}

// Appends line under an exclusive lock of the file, in one write unless the
// first could not take it all. A write
// that could not be made whole (a full disk, the file-size limit) is cut
// back while the file still ends with this entry's bytes, so the next entry
// starts on a line of its own; another node's entry is never cut, since its
// door appends under the same lock. "" when written, else why not.
std::string AppendEntry(const char* path, const std::string& line) {
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600);
  if (fd < 0) return std::string(path) + (errno == ELOOP ? " is a symbolic link" : ": " + std::string(std::strerror(errno)));
  struct stat st{};
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bool locked = regular && LockLog(fd);
  off_t before = locked && fstat(fd, &st) == 0 ? st.st_size : -1;
  size_t put = 0;
  std::string why;
  while (put < line.size()) {
    ssize_t n = write(fd, line.data() + put, line.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = std::string(path) + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      break;
    }
    put += static_cast<size_t>(n);
  }
  if (!why.empty() && put > 0 && before >= 0 && fstat(fd, &st) == 0 &&
      st.st_size == before + static_cast<off_t>(put)) {
    [[maybe_unused]] int cut = ftruncate(fd, before);
  }
  close(fd);  // the lock goes with it
  return why;
}

// Standard error is told only once the line is known, since until then it
// may be the caller's; it is never told when it is the caller's line (a
// stdio line's terminal has been taken off standard error already).
void TellStandardError() {
  if (state.heldWarning.empty() || internal::StandardErrorHeld()) return;
  std::string text;
  text.swap(state.heldWarning);
  struct stat err{};
  if (fstat(2, &err) != 0 || OnCallersLine(2)) return;
  WriteStandardError(text.data(), text.size());
}

// A log that cannot be written is said once a session: to the system log,
// and on standard error as the door's other warnings are, so a sysop's
// terminal gets it whether it shows the local screen or not.
void Warn(const std::string& why) {
  if (state.warned) return;
  state.warned = true;
  ToSystemLog(LOG_WARNING, "node " + std::to_string(state.node) + " cannot write the session log " + why);
  state.heldWarning = "vyx: cannot write the session log " + why + "\n";
  TellStandardError();
}

// Opened for each entry, so a log that is rotated meanwhile gets the next
// line in the new file. False when there is no log or it cannot be written.
bool Append(const std::string& line) {
  const char* path = std::getenv("VYX_LOG");
  if (!path || !*path) return false;
  std::string why = AppendEntry(path, line);
  if (why.empty()) return true;
  Warn(why);
  return false;
}

// The system log's socket is written directly, without waiting: syslog(3)
// would block a door whose log daemon has stopped reading, and the door must
// end whatever the daemon does. Nothing is echoed to standard error.
void ToSystemLog(int priority, const std::string& text) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  std::string line = "<" + std::to_string(LOG_USER | priority) + ">" + stamp + " vyx[" +
                     std::to_string(getpid()) + "]: " + text;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (state.systemLog.size() >= sizeof address.sun_path) {
    close(fd);
    return;
  }
  std::strcpy(address.sun_path, state.systemLog.c_str());
  [[maybe_unused]] ssize_t n = sendto(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<sockaddr*>(&address), sizeof address);
  close(fd);
}

void KeepLastEnd(const std::string& end) {
  if (state.lastEndDir.empty()) return;
  std::string path = rundir::EndPath(state.lastEndDir, state.node);
  // Two sessions of one node may end at once: each writes its own file.
  std::string temporary = path + "." + std::to_string(getpid()) + ".new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  bool ok = WriteWhole(fd, end + "\n");
  close(fd);
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

void WriteEnd() {
  if (state.node < 0) return;
  int status = ExitingStatus() & 0xFF;
  std::string reason = state.endReason;
  if (reason.empty()) reason = Terminating() ? "signal" : "normal";
  std::string end = "status " + std::to_string(status) + " " + reason;
  KeepLastEnd(Stamp() + " " + end);
  Event("end " + end, status == 255 ? Route::LogAndSystem : Route::Log);
  state.node = -1;
}

}  // namespace

void Start(int node) {
  state.node = node;
  state.warned = false;
  state.heldWarning.clear();
  state.endReason.clear();
  if (!state.registered) {
    AtExit(WriteEnd);
    state.registered = true;
  }
}

void Event(const std::string& event, Route route) {
  if (state.node < 0) return;
  TellStandardError();
  std::string entry = "node " + std::to_string(state.node) + " " + event;
  if (route == Route::System) {
    ToSystemLog(LOG_WARNING, entry);
    return;
  }
  bool logged = Append(Stamp() + " " + entry + "\n");
  if (route == Route::LogAndSystem || (route == Route::LogOrSystem && !logged))
    ToSystemLog(route == Route::LogAndSystem ? LOG_ERR : LOG_WARNING, entry);
}

std::string Quoted(const char* text) {
  std::string out;
  bool lineEnd = false;
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\r' || c == '\n') {
      lineEnd = true;
      continue;
    }
    if (lineEnd && !out.empty()) out += ' ';
    lineEnd = false;
    out += (c < 32 || c == 127 || c == '"') ? ' ' : static_cast<char>(c);
  }
  return out;
}

void NoteEnd(const std::string& reason) {
  if (state.endReason.empty()) state.endReason = reason;
}

void KeepLastEndIn(const std::string& directory) { state.lastEndDir = directory; }

std::string LastEnd(const std::string& directory, int node) {
  std::string path = rundir::EndPath(directory, node);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return "";
  char buffer[512];
  ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0) return "";
  std::string text(buffer, static_cast<size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A new machine has forgotten its exit routines too.
void Reset() { state = LogState(); }

}  // namespace pc::sessionlog
