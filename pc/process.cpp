// DOS process services on the host: a program started with posix_spawn and
// its word list (never through a shell), and COMSPEC run with "/c" and the
// line. The child gets the host environment, a clean signal state and the
// caller's line; while the local screen is drawn it runs on a pseudo-terminal
// whose output goes through the teletype into the video buffer.
#include "pc/process.h"
#include "pc/terminal_modes.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/dos.h"
#include "pc/host_wait.h"
#include "pc/machine_internal.h"
#include "pc/serial_lines.h"

extern char** environ;

namespace pc::dos {
namespace {

constexpr size_t kMaxTail = 128;
constexpr int64_t kChildLookNs = 20000000;     // without a pidfd
constexpr int64_t kPtyRefreshNs = 20000000;    // the screen while the child writes

// A program name as DOS takes it: with no extension in its last component it
// is tried as written, then as .com and .exe (each matched on the host
// without regard to case).
std::vector<std::string> Candidates(const char* program) {
  std::string name = program;
  std::vector<std::string> hosts{HostPath(program)};
  size_t cut = name.find_last_of("\\/:");
  std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  if (last.find('.') == std::string::npos) {
    hosts.push_back(HostPath((name + ".com").c_str()));
    hosts.push_back(HostPath((name + ".exe").c_str()));
  }
  return hosts;
}

bool IsProgramFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Not found: 2 when the directory is there, 3 when it is not.
int MissingReason(const std::string& host) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) return kFileNotFound;
  std::string dir = slash == 0 ? "/" : host.substr(0, slash);
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kFileNotFound : kPathNotFound;
}

// The host's environment, with the caller's lines as the child reaches them
// and, on the pseudo-terminal, the terminal type that the teletype speaks.
std::vector<std::string> ChildEnvironment(const std::vector<ChildLine>& lines, bool onPty) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    bool replaced = onPty && strncmp(*e, "TERM=", 5) == 0;
    for (const ChildLine& line : lines) {
      std::string name = "VYX_COM" + std::to_string(line.com) + "=";
      if (strncmp(*e, name.c_str(), name.size()) == 0) replaced = true;
    }
    if (!replaced) env.push_back(*e);
  }
  for (const ChildLine& line : lines)
    env.push_back("VYX_COM" + std::to_string(line.com) + "=" + line.value);
  if (onPty) env.push_back("TERM=ansi");
  return env;
}

// The child's terminal: 80 x 25, like the screen whose window it feeds.
struct Pty {
  int master = -1;
  std::string slaveName;
};

bool OpenPty(Pty* pty) {
  int slave = -1;
  char name[PATH_MAX];
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&pty->master, &slave, name, nullptr, &size) != 0) return false;
  close(slave);  // the child opens it again as its controlling terminal
  fcntl(pty->master, F_SETFD, FD_CLOEXEC);
  pty->slaveName = name;
  return true;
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

int ExitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

// The running child in the one host wait: its pidfd reports its end. Without
// pidfds (an old kernel) the wait looks every 20 ms instead.
class ChildWatch final : public host::Watcher {
 public:
  explicit ChildWatch(pid_t pid) : pid_(pid) {
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd_ >= 0) fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
    host::Add(this);
  }
  ~ChildWatch() override {
    host::Remove(this);
    if (pidfd_ >= 0) close(pidfd_);
  }
  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;

  void Watch(host::WaitSet& set) override { set.Add(pidfd_, POLLIN); }
  void Ready(int64_t now) override { Reap(); }
  int64_t Deadline() const override { return pidfd_ >= 0 ? kNever : pc::Now() + kChildLookNs; }

  // True once the child has ended (and been reaped).
  bool Reap() {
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
  pid_t pid_;
  int pidfd_ = -1;
  bool done_ = false;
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
    if (keys_ && (fds[1].revents & POLLIN)) {
      char buffer[256];
      ssize_t got = read(0, buffer, sizeof buffer);
      if (got > 0) {
        [[maybe_unused]] ssize_t put = write(master_, buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        keys_ = false;
      }
    }
  }

 private:
  int master_;
  console::Screen* screen_;
  bool keys_ = false;
};

// Waits for the child in the one host wait. The parent's own devices are not
// serviced meanwhile (no delivery point runs), so the caller's line belongs
// to the child alone; the keyboard leaves the console to it.
int WaitForChild(pid_t pid, const Pty* pty, console::Screen* screen) {
  ChildWatch child(pid);
  internal::LendKeyboard(true);
  int status;
  if (pty) {
    PtyWatch feed(pty->master, screen);
    while (!child.Reap()) {
      host::Wait(pc::Now() + kPtyRefreshNs);
      screen->Refresh(false);
    }
    Feed(screen, pty->master);  // what the child wrote just before its end
    screen->Refresh(false);
    status = child.status();
  } else {
    while (!child.Reap()) host::Wait(kNever);
    status = child.status();
  }
  internal::LendKeyboard(false);
  return status;
}

int Start(const std::string& host, char* const argv[], int* spawnError) {
  // Everything written so far is out before the child writes.
  console::Flush();
  std::vector<ChildLine> lines = LinesForChild();
  console::Screen* screen = console::CurrentMode() == console::Mode::Screen ? console::InstalledScreen() : nullptr;
  Pty pty;
  bool onPty = screen && OpenPty(&pty);

  std::vector<std::string> envText = ChildEnvironment(lines, onPty);
  std::vector<char*> envp;
  for (std::string& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (onPty) {
    // After setsid, opening the terminal makes it the child's own.
    flags |= POSIX_SPAWN_SETSID;
    posix_spawn_file_actions_addopen(&actions, 0, pty.slaveName.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
  }
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = -1;
  // A child that inherits the terminal finds it as the sysop left it, not
  // in the keyboard's raw mode.
  if (!onPty) terminal::SuspendModes();
  int rc = posix_spawn(&pid, host.c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (!onPty) terminal::ResumeModes();
    if (onPty) close(pty.master);
    *spawnError = rc;
    return -1;
  }
  int result = WaitForChild(pid, onPty ? &pty : nullptr, screen);
  if (onPty)
    close(pty.master);
  else
    terminal::ResumeModes();
  return result;
}

std::string ProgramDirectory() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = 0;
  std::string path = self;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int Spawn(const char* program, char* const argv[], int* error) {
  *error = kOk;
  // The command tail is the arguments joined by blanks; DOS holds 128
  // characters, so a longer one fails as it would there.
  size_t tail = 0;
  for (int i = 1; argv[i]; ++i) tail += strlen(argv[i]) + (i > 1 ? 1 : 0);
  if (tail > kMaxTail) {
    *error = kArenaTrashed;
    return -1;
  }
  if (!*program) {
    *error = kFileNotFound;
    return -1;
  }
  std::vector<std::string> candidates = Candidates(program);
  for (const std::string& name : candidates) {
    if (!IsProgramFile(name)) continue;
    int spawnError = 0;
    int status = Start(name, argv, &spawnError);
    if (status >= 0) return status;
    *error = spawnError == ENOEXEC ? kBadFormat : spawnError == ENOMEM ? kNotEnoughMemory : kAccessDenied;
    return -1;
  }
  *error = MissingReason(candidates[0]);
  return -1;
}

int RunCommandLine(const char* line, int* error) {
  const char* comspec = GetEnv("COMSPEC");
  std::string interpreter = comspec && *comspec ? comspec : ProgramDirectory() + "/doscmd";
  std::string text = line;
  char* argv[] = {interpreter.data(), const_cast<char*>("/c"), text.data(), nullptr};
  return Spawn(interpreter.c_str(), argv, error);
}

}  // namespace pc::dos
