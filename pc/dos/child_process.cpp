// A running child program. It is started with fork and exec, so that it has
// its parent-death signal and its own process group before it runs anything,
// and its group is known to the guard before it execs. Its end is watched
// by a pidfd in the one host wait beside the signal pipe, so a signal or a
// caller gone for good is acted on while it runs.
#include "pc/dos/internal.h"
#include "pc/dos/child_group.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/bios/internal.h"
#include "pc/host/internal.h"
#include "pc/local/local_console.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc::internal {
namespace {

constexpr int64_t kChildLookNs = 20000000;   // without a pidfd
constexpr int64_t kPtyRefreshNs = 20000000;  // the screen while the child writes
constexpr int64_t kGroupLookNs = 20000000;
constexpr int64_t kKilledGroupNs = 1000000000LL;  // a killed group's tear-down at most

int ExitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

void Feed(console::Screen* screen, int master) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      screen->Write(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

// A host program's end, with its exit status.
class ChildWatch final : public ChildEndWatch {
 public:
  using ChildEndWatch::ChildEndWatch;

  void Ready(int64_t now) override { Reap(); }

  bool Reap() override {
    if (done_) return true;
    int status = 0;
    pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      done_ = true;
      status_ = ExitStatus(status);
    } else if (got < 0 && errno != EINTR) {
      done_ = true;
      status_ = 255;
    }
    return done_;
  }
  int status() const { return status_; }

 private:
  int status_ = 255;
};

// A child on the pseudo-terminal: its output goes to the screen, the
// sysop's keys (a terminal on standard input) go to it.
class PtyWatch final : public host::Watcher {
 public:
  PtyWatch(int master, console::Screen* screen) : master_(master), screen_(screen) {
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    keys_ = isatty(0);
    host::Add(this);
  }
  ~PtyWatch() override { host::Remove(this); }
  PtyWatch(const PtyWatch&) = delete;
  PtyWatch& operator=(const PtyWatch&) = delete;

  void Watch(host::WaitSet& set) override {
    set.Add(master_, POLLIN);
    if (keys_) set.Add(0, POLLIN);
  }

  void Ready(int64_t now) override {
    pollfd fds[2] = {{master_, POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(fds, keys_ ? 2 : 1, 0) <= 0) return;
    if (fds[0].revents & POLLIN) Feed(screen_, master_);
    if (keys_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[256];
      ssize_t got = read(0, buffer, sizeof buffer);
      if (got > 0) {
        [[maybe_unused]] ssize_t put = write(master_, buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        keys_ = false;
      }
    }
  }

  void Refresh() { screen_->Refresh(false); }
  void Last() {
    Feed(screen_, master_);  // what the child wrote just before its end
    screen_->Refresh(false);
  }

 private:
  int master_;
  console::Screen* screen_;
  bool keys_ = false;
};

// The controlling terminal, when the door is its foreground: a child that
// inherits the standard streams gets it for its own group (else it would be
// stopped when it reads it), and the door takes it back after.
class TerminalHandover {
 public:
  TerminalHandover() {
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0 && tcgetpgrp(fd_) != getpgrp()) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~TerminalHandover() {
    TakeBack();
    if (fd_ >= 0) close(fd_);
  }
  TerminalHandover(const TerminalHandover&) = delete;
  TerminalHandover& operator=(const TerminalHandover&) = delete;

  int fd() const { return fd_; }

  // From the background, as the door is now: SIGTTOU would stop it.
  void TakeBack() {
    if (fd_ < 0 || tcgetpgrp(fd_) == getpgrp()) return;
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(fd_, getpgrp());
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }

 private:
  int fd_ = -1;
};

// In the forked child, before exec: async-signal-safe calls only. Every
// signal is blocked on entry.
[[noreturn]] void BecomeChild(const ChildStart& start, pid_t door, int go, int failed, int tty) {
  BecomeDoorChild(door);
  if (start.ptySlave) {
    // After setsid, opening the terminal makes it the child's own.
    setsid();
    int fd = open(start.ptySlave, O_RDWR);
    if (fd < 0) {
      int e = errno;
      [[maybe_unused]] ssize_t n = write(failed, &e, sizeof e);
      _exit(127);
    }
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    if (fd > 2) close(fd);
  } else {
    setpgid(0, 0);
    if (tty >= 0) tcsetpgrp(tty, getpid());  // SIGTTOU is blocked here
  }
  ExecOnWord(go, failed, start.path, start.argv, start.envp);
}

// Waits, in the one host wait, until the child's exec either happened (the
// failure pipe closes empty) or failed (it gives the errno).
int ExecResult(int failed) {
  host::ScopedWatch watch(failed, POLLIN);
  for (;;) {
    int e = 0;
    ssize_t n = read(failed, &e, sizeof e);
    if (n == sizeof e) return e;
    if (n == 0) return 0;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return 0;
    host::Wait(kNever, &watch);
  }
}

}  // namespace

ChildEndWatch::ChildEndWatch(pid_t pid) : pid_(pid) {
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd_ >= 0) fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
  host::Add(this);
}

ChildEndWatch::~ChildEndWatch() {
  host::Remove(this);
  if (pidfd_ >= 0) close(pidfd_);
}

void ChildEndWatch::Watch(host::WaitSet& set) { set.Add(pidfd_, POLLIN); }

int64_t ChildEndWatch::Deadline() const { return pidfd_ >= 0 || done_ ? kNever : Now() + kChildLookNs; }

void EndGroup(pid_t group, ChildEndWatch& child) {
  kill(-group, SIGHUP);
  kill(-group, SIGTERM);
  kill(-group, SIGCONT);  // a stopped group could not act on them
  int64_t deadline = Now() + kChildGraceNs;
  while (Now() < deadline) {
    if (child.Reap() && !GroupAlive(group)) return;
    host::Wait(std::min(deadline, Now() + kGroupLookNs), &child);
  }
  kill(-group, SIGKILL);
  // A killed process is gone only once the kernel has torn it down, which
  // takes a moment on a loaded host: the door ends after its group, so no
  // process of it is left and the caller's socket is free when it has.
  int64_t gone = Now() + kKilledGroupNs;
  while (!child.Reap() || (GroupAlive(group) && Now() < gone))
    host::Wait(Now() + kGroupLookNs, &child);
}

void BecomeDoorChild(pid_t door) {
  prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (getppid() != door) _exit(127);  // the door went before the line above
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int s = 1; s < NSIG; ++s)
    if (s != SIGKILL && s != SIGSTOP) sigaction(s, &standard, nullptr);
}

[[noreturn]] void ExecOnWord(int go, int failed, const char* path, char* const argv[], char* const envp[]) {
  char word;
  ssize_t n;
  do {
    n = read(go, &word, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) _exit(127);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(path, argv, envp);
  int e = errno;
  [[maybe_unused]] ssize_t w = write(failed, &e, sizeof e);
  _exit(127);
}

pid_t ForkDoorChild(int failedFlags, int* go, int* failed, const std::function<void(pid_t, int, int)>& become) {
  int goPipe[2], failedPipe[2];
  if (pipe2(goPipe, O_CLOEXEC) != 0) return -1;
  if (pipe2(failedPipe, O_CLOEXEC | failedFlags) != 0) {
    int e = errno;
    close(goPipe[0]);
    close(goPipe[1]);
    errno = e;
    return -1;
  }
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &old);
  pid_t door = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    become(door, goPipe[0], failedPipe[1]);
    _exit(127);
  }
  int forkError = errno;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  close(goPipe[0]);
  close(failedPipe[1]);
  if (pid < 0) {
    close(goPipe[1]);
    close(failedPipe[0]);
    errno = forkError;
    return -1;
  }
  *go = goPipe[1];
  *failed = failedPipe[0];
  return pid;
}

int RunChild(const ChildStart& start, int* error) {
  *error = 0;
  TerminalHandover terminal;
  int tty = start.ptySlave ? -1 : terminal.fd();
  int go, failed;
  pid_t pid = ForkDoorChild(O_NONBLOCK, &go, &failed,
                            [&](pid_t door, int goRead, int failedWrite) { BecomeChild(start, door, goRead, failedWrite, tty); });
  if (pid < 0) {
    *error = errno;
    return -1;
  }
  if (!start.ptySlave) setpgid(pid, pid);  // as the child does: whoever is first
  GuardGroup(pid);
  [[maybe_unused]] ssize_t n = write(go, "g", 1);
  close(go);

  ChildWatch child(pid);
  int execError = ExecResult(failed);
  close(failed);
  if (execError != 0) {
    while (!child.Reap()) host::Wait(Now() + kGroupLookNs, &child);
    terminal.TakeBack();
    *error = execError;
    return -1;
  }

  LendKeyboard(true);
  std::optional<PtyWatch> feed;
  if (start.ptySlave) feed.emplace(start.ptyMaster, start.screen);
  // The carrier is looked at before the first wait too: the watchdog arms
  // itself at a look, and a line whose caller hung up just before the
  // program started must not leave it asleep for as long as the program runs.
  LookOut(Now());
  while (!child.Reap()) {
    TakeHangup();
    if (TerminatePending() || CallerGonePending()) {
      EndGroup(pid, child);
      break;
    }
    int64_t until = std::min(feed ? Now() + kPtyRefreshNs : kNever, NextLookOut());
    host::Wait(until);
    if (feed) feed->Refresh();
    LookOut(Now());
  }
  if (feed) feed->Last();
  LendKeyboard(false);
  terminal.TakeBack();
  return child.status();
}

}  // namespace pc::internal
