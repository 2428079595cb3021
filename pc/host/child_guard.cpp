// The guard of the door's children: a small process that holds the read end
// of a pipe from the door and learns the process group of every child the
// door starts. When the pipe reports the door gone, whatever ended it
// (SIGKILL included), it tells those groups (SIGHUP, then SIGTERM), gives
// them 2 seconds and kills what is left, so no process the door started
// outlives it, descendants included. A parent-death signal alone would reach
// only the direct child. At a normal end the door closes the pipe itself and
// waits for the guard, so the guard never outlives it either.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <initializer_list>

#include "pc/host/internal.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

constexpr int kMaxGroups = 64;
constexpr long kLookNs = 20000000;
constexpr int64_t kEndSlackNs = 500000000;  // the guard's own end after the grace

struct GuardState {
  int pipe = -1;  // the door's write end
  pid_t pid = -1;
};
GuardState guard;

// Whether the group still has a process that is not a zombie: an orphan's
// zombie waits for whoever adopts it (some inits reap only now and then) and
// can neither act on a signal nor hold anything.
bool Alive(pid_t group) {
  if (kill(-group, 0) != 0 && errno == ESRCH) return false;
  DIR* proc = opendir("/proc");
  if (!proc) return true;
  bool alive = false;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char path[300], stat[512];
    snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) continue;
    stat[n] = 0;
    // "pid (comm) state ppid pgrp ...": comm may hold anything, so the
    // fields are counted from its last ')'.
    char* end = strrchr(stat, ')');
    char state;
    int ppid, pgrp;
    if (!end || sscanf(end + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z' && state != 'X') {
      alive = true;
      break;
    }
  }
  closedir(proc);
  return alive;
}

int64_t Monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Waits until none of the groups has a live process, for ns at most by the
// clock (a look at /proc takes long on a host with many processes, so the
// looks are not counted): true when they are all gone.
bool WaitGone(const pid_t* groups, int count, int64_t ns) {
  int64_t deadline = Monotonic() + ns;
  for (;;) {
    bool any = false;
    for (int i = 0; i < count; ++i) any |= Alive(groups[i]);
    if (!any) return true;
    if (Monotonic() >= deadline) return false;
    timespec ts{0, kLookNs};
    nanosleep(&ts, nullptr);
  }
}

// The guard's whole life, in the forked process (of a program with one
// thread, so the C library is usable).
[[noreturn]] void GuardMain(int from) {
  pid_t groups[kMaxGroups];
  int count = 0;
  for (;;) {
    pid_t group;
    ssize_t n = read(from, &group, sizeof group);
    if (n < 0 && errno == EINTR) continue;
    if (n != sizeof group) break;  // the door is gone
    int kept = 0;
    for (int i = 0; i < count; ++i)
      if (Alive(groups[i])) groups[kept++] = groups[i];
    count = kept;
    if (count < kMaxGroups) groups[count++] = group;
  }
  for (int i = 0; i < count; ++i) {
    kill(-groups[i], SIGHUP);
    kill(-groups[i], SIGTERM);
    kill(-groups[i], SIGCONT);  // a stopped group could not act on them
  }
  if (WaitGone(groups, count, internal::kChildGraceNs)) _exit(0);
  for (int i = 0; i < count; ++i) kill(-groups[i], SIGKILL);
  // The door waits for the guard at its end: the guard ends once the killed
  // groups are torn down, so nothing of them is left when the door has gone.
  WaitGone(groups, count, kEndSlackNs);
  _exit(0);
}

bool StartGuard() {
  int toHelper = -1;
  int pid = internal::ForkHelper(&toHelper);
  if (pid < 0) return false;
  if (pid == 0) GuardMain(3);
  guard.pipe = toHelper;
  guard.pid = pid;
  return true;
}

// At the end, after the host sides are put back: the pipe closed, the guard
// ends the groups still there, then itself, and the door waits for it.
void EndGuard();

}  // namespace

namespace internal {

bool GroupAlive(int group) { return Alive(group); }

bool GuardGroup(int group) {
  if (guard.pipe < 0 && !StartGuard()) return false;
  AfterShutdown(EndGuard);
  ssize_t n;
  do {
    n = write(guard.pipe, &group, sizeof group);
  } while (n < 0 && errno == EINTR);
  return n == sizeof group;
}

}  // namespace internal

namespace {

void EndGuard() {
  if (guard.pipe < 0) return;
  close(guard.pipe);  // the guard ends the groups still there, then itself
  guard.pipe = -1;
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, guard.pid, 0));
  int64_t deadline = Now() + internal::kChildGraceNs + kEndSlackNs;
  {
    host::ScopedWatch watch(pidfd, POLLIN);
    while (waitpid(guard.pid, nullptr, WNOHANG) == 0 && Now() < deadline)
      host::Wait(std::min(deadline, Now() + (pidfd >= 0 ? internal::kChildGraceNs : kLookNs)), &watch);
  }
  if (pidfd >= 0) close(pidfd);
  guard.pid = -1;
}

}  // namespace

}  // namespace pc
