// The trace file: opened once, appended one record a write.
#include "pc/sysop/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/sysop/session_log.h"

namespace pc::trace {
namespace {

struct TraceState {
  // -1 means tracing is off; On and Write go by this alone.
  int fd = -1;
};
TraceState state;

// The one report of a trace that failed; nothing is traced after it.
void Fail(const char* path, const char* what, const char* why) {
  // Event drops entries while no session has been started, so this report needs sessionlog::Start
  // to have run first.
  sessionlog::Event(std::string("trace ") + what + " \"" + sessionlog::Quoted(path) + "\": " + why,
                    sessionlog::Route::System);
  if (state.fd >= 0) close(state.fd);
  state.fd = -1;
}

}  // namespace

bool Open() {
  Reset();
  const char* path = std::getenv("VYX_TRACE");
  if (!path || !*path) return false;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    Fail(path, "not opened", errno == ELOOP ? "a symbolic link" : std::strerror(errno));
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Closed here because state.fd does not hold it yet, so Fail would not close it.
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
  // A short write is not continued, as the rest would be a second write that other appenders could
  // get in front of; tracing ends instead.
  if (n == static_cast<ssize_t>(record.size())) return;
  const char* path = std::getenv("VYX_TRACE");
  // Quoted reads its argument up to the NUL, so a variable unset since Open must become an empty
  // string.
  Fail(path ? path : "", "not written", n < 0 ? std::strerror(errno) : "short write");
}

void Reset() {
  // Closed before the state is overwritten, or the descriptor would leak when Open is called
  // again.
  if (state.fd >= 0) close(state.fd);
  state = TraceState();
}

}  // namespace pc::trace
