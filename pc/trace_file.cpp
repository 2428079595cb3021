// The trace file: opened once, appended one record a write.
#include "pc/trace_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/session_log_state.h"

namespace pc::trace {
namespace {

// One descriptor decides whether tracing is on: Open sets it once its checks pass, Write appends
// through it, and Fail or Reset puts it back to -1. A failed write therefore ends tracing until
// the next Open, and later Write calls return at once. The node number serves only the failure
// report.
struct TraceState {
  int fd = -1;
  int node = 0;
};
TraceState state;

// As the session log reaches the system log: its socket written directly,
// never waiting for a daemon that has stopped reading.
void ToSystemLog(const std::string& text) {
  const std::string& socketPath = sessionlog::detail::logState.systemLog;
  sockaddr_un address{};
  // The path must leave room for the NUL that strcpy adds; a longer one drops the report.
  if (socketPath.size() >= sizeof address.sun_path) return;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  // Facility and severity share one number: 8 | 4 gives <12>.
  std::string line = "<" + std::to_string(LOG_USER | LOG_WARNING) + ">" + stamp + " vyx[" +
                     std::to_string(getpid()) + "]: node " + std::to_string(state.node) + " " + text;
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socketPath.c_str());
  [[maybe_unused]] ssize_t n = sendto(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<sockaddr*>(&address), sizeof address);
  close(fd);
}

// The one report of a trace that failed; nothing is traced after it.
void Fail(const char* path, const char* what, const char* why) {
  ToSystemLog(std::string("trace ") + what + " \"" + path + "\": " + why);
  if (state.fd >= 0) close(state.fd);
  state.fd = -1;
}

}  // namespace

bool Open(int node) {
  Reset();
  // Set before anything can fail, so that a failure report carries this node.
  state.node = node;
  const char* path = std::getenv("VYX_TRACE");
  if (!path || !*path) return false;
  // O_NONBLOCK makes a FIFO without a reader fail here instead of holding up the open.
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    Fail(path, "not opened", errno == ELOOP ? "a symbolic link" : std::strerror(errno));
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Closed here because state.fd is still -1, so Fail would not close it.
    close(fd);
    Fail(path, "not opened", "not a regular file");
    return false;
  }
  state.fd = fd;
  return true;
}

bool On() { return state.fd >= 0; }

void Write(const std::string& record) {
  if (state.fd < 0) return;
  ssize_t n;
  do {
    n = write(state.fd, record.data(), record.size());
  } while (n < 0 && errno == EINTR);
  // A partial write is not continued: 60 of 100 bytes written ends the trace as an error does.
  if (n == static_cast<ssize_t>(record.size())) return;
  const char* path = std::getenv("VYX_TRACE");
  Fail(path ? path : "", "not written", n < 0 ? std::strerror(errno) : "short write");
}

void Reset() {
  if (state.fd >= 0) close(state.fd);
  state = TraceState();
}

}  // namespace pc::trace
