// A DOS program's run under the emulator. VYX lays the run out in a private
// directory of its own (the emulator's settings, its HOME, the helper
// programs, the program's path and tail, the link's token), starts the
// emulator in a process group of its own under the children's guard, and
// relays the program's COM port to the caller until the emulator ends. The
// program's errorlevel comes back in a file the launcher writes there.
#include "pc/dos/dos_door.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/bios/internal.h"
#include "pc/com/internal.h"
#include "pc/dos/child_group.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_door_link.h"
#include "pc/dos/dos_door_plan.h"
#include "pc/dos/internal.h"
#include "pc/dos/run_directory_sweeper.h"
#include "pc/host/internal.h"
#include "pc/local/local_console.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/internal.h"
#include "pc/machine/line.h"
#include "pc/machine/machine.h"
#include "pc/machine/uart.h"

extern char** environ;

namespace pc::dos {
namespace {

constexpr int64_t kSecondNs = 1000000000LL;
// The launcher gives up 10 seconds after its token; the emulator's own start
// comes before that.
constexpr int64_t kLinkWaitNs = 30 * kSecondNs;
// A caller who hung up: the program has this long to end by itself.
constexpr int64_t kHangupGraceNs = 2 * kSecondNs;
constexpr int64_t kFinishNs = 2 * kSecondNs;  // the program's last bytes to the caller
constexpr int64_t kDrainNs = 60 * kSecondNs;  // the door's own output before the program's

struct DoorState {
  int com = 0;
  bool show = true;
  bool rootNoted = false;
  std::vector<std::string> notes;  // for the session log, taken by the DOS line
};
DoorState door;

void Warn(const std::string& why) {
  door.notes.push_back(why);
  std::string line = why + "\n";
  WriteStderr(line.data(), line.size());
}

std::string Token() {
  unsigned char bytes[16] = {};
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
    else if (errno != EINTR) break;
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

const char* const kHelpers[] = {"VYXFOSSL.COM", "VYXLAUNC.COM"};

// Where the FOSSIL driver and the launcher are: VYX_DOSDOOR_DIR, beside the
// running program (a build folder), else where the package puts them.
std::string HelperDirectory() {
  std::vector<std::string> places;
  if (const char* v = getenv("VYX_DOSDOOR_DIR"); v && *v) places.push_back(v);
  places.push_back(ProgramDirectory());
#ifdef VYX_INSTALLED_DOSDOOR
  places.push_back(VYX_INSTALLED_DOSDOOR);
#endif
  for (const std::string& place : places) {
    bool all = true;
    for (const char* name : kHelpers) all &= access((place + "/" + name).c_str(), R_OK) == 0;
    if (all) return place;
  }
  return "";
}

bool WriteFile(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  return close(fd) == 0 && done == text.size();
}

bool ReadFile(const std::string& path, std::string* text, size_t most) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  text->clear();
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text->append(buffer, static_cast<size_t>(n));
      if (text->size() > most) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(fd);
  return true;
}

int RemoveOne(const char* path, const struct stat*, int, FTW*) {
  remove(path);
  return 0;
}

void RemoveTree(const std::string& path) {
  nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

// The private directory and everything VYX writes into it. "" on failure.
std::string MakeRunDirectory(const DoorPlan& plan, const std::string& helpers, const std::string& token,
                             std::string* why) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vyx-dos-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (!mkdtemp(name.data())) {
    *why = std::string("cannot make a directory for dosbox in ") + pattern + ": " + strerror(errno);
    return "";
  }
  std::string dir = name.data();
  internal::GuardDirectory(dir);
  bool ok = mkdir((dir + "/home").c_str(), 0700) == 0;
  for (const char* helper : kHelpers) {
    std::string text;
    ok = ok && ReadFile(helpers + "/" + helper, &text, 1 << 20) && WriteFile(dir + "/" + helper, text);
  }
  ok = ok && WriteFile(dir + "/PROGRAM.TXT", ProgramText(plan)) && WriteFile(dir + "/TOKEN.TXT", token + "\r\n");
  if (ok && !plan.sysopConf.empty()) {
    std::string conf;
    if (!ReadFile(plan.sysopConf, &conf, 1 << 20)) {
      *why = "VYX_DOSBOX_CONF=" + plan.sysopConf + ": " + strerror(errno);
      RemoveTree(dir);
      return "";
    }
    ok = WriteFile(dir + "/sysop.conf", WithoutAutoexec(conf));
  }
  if (!ok) {
    *why = "cannot write the files for dosbox in " + dir + ": " + strerror(errno);
    RemoveTree(dir);
    return "";
  }
  return dir;
}

// The emulator's end, watched by a pidfd in the one host wait.
class EmulatorWatch final : public internal::ChildEndWatch {
 public:
  using ChildEndWatch::ChildEndWatch;

  void Ready(int64_t now) override { reported_ = true; }
  // With a pidfd, only once it has reported: a relay's wake-ups cost no
  // look at the process.
  bool Reap() override {
    if (done_) return true;
    if (pidfd_ >= 0 && !reported_) return false;
    int status;
    pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_ || (got < 0 && errno != EINTR)) done_ = true;
    return done_;
  }

 private:
  bool reported_ = false;
};

// In the forked child: async-signal-safe calls only, every signal blocked.
[[noreturn]] void BecomeEmulator(const char* path, char* const argv[], char* const envp[], pid_t parent, int go,
                                 int failed) {
  internal::BecomeDoorChild(parent);
  setpgid(0, 0);
  // The emulator talks about itself on its standard streams: none of that
  // is the caller's or the sysop's.
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
  }
  internal::ExecOnWord(go, failed, path, argv, envp);
}

// Starts the emulator; its pid, or -1 with errno.
pid_t StartEmulator(const DoorPlan& plan, const std::string& dir) {
  std::vector<std::string> args{plan.emulator};
  if (!plan.sysopConf.empty()) {
    args.push_back("-conf");
    args.push_back(dir + "/sysop.conf");
  }
  args.push_back("-conf");
  args.push_back(dir + "/dosbox.conf");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envText;
  for (char** e = environ; e && *e; ++e)
    if (strncmp(*e, "HOME=", 5) != 0 && strncmp(*e, "SDL_", 4) != 0) envText.push_back(*e);
  envText.push_back("HOME=" + dir + "/home");
  envText.push_back("SDL_VIDEODRIVER=dummy");
  envText.push_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> envp;
  for (std::string& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);

  int go, failed;
  pid_t pid = internal::ForkDoorChild(0, &go, &failed, [&](pid_t parent, int goRead, int failedWrite) {
    BecomeEmulator(argv[0], argv.data(), envp.data(), parent, goRead, failedWrite);
  });
  if (pid < 0) return -1;
  setpgid(pid, pid);
  internal::GuardGroup(pid);
  internal::GuardDirectoryOf(pid);
  [[maybe_unused]] ssize_t n = write(go, "g", 1);
  close(go);
  // The exec happened when the pipe closes empty; it failed when it gives
  // the errno. An exec is quick, so this blocking read is short.
  int e = 0;
  ssize_t got;
  do {
    got = read(failed, &e, sizeof e);
  } while (got < 0 && errno == EINTR);
  close(failed);
  if (got == sizeof e) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = e;
    return -1;
  }
  return pid;
}

// The errorlevel the launcher wrote: decimal digits and a line end.
int RecordedErrorlevel(const std::string& dir) {
  std::string text;
  if (!ReadFile(dir + "/ERRLEVEL.TXT", &text, 16)) return -1;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty() || text.size() > 3) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= 255 ? value : -1;
}

// The caller's line, taken from the node's UART for the run.
Line* TakeCallerLine(int com) {
  if (com < 1) return nullptr;
  Uart* uart = lines::ComUart(com);
  if (!uart || !uart->line()) return nullptr;
  lines::Drain(uart, pc::Now() + kDrainNs);
  uart->Lend();
  return uart->line();
}

struct RunOutcome {
  bool linked = false;
  bool endedByVyx = false;
  bool callerGone = false;  // the caller hung up while it ran
};

RunOutcome Relay(pid_t pid, Line* line, DoorLink& link) {
  RunOutcome out;
  EmulatorWatch emulator(pid);
  int64_t linkBy = pc::Now() + kLinkWaitNs;
  int64_t endAt = kNever;
  internal::LookOut(pc::Now());
  link.Pump();
  while (!emulator.Reap()) {
    internal::TakeHangup();
    if (internal::TerminatePending()) {
      internal::EndGroup(pid, emulator);
      out.endedByVyx = true;
      break;
    }
    if (endAt == kNever && (internal::CallerGonePending() || link.callerGone())) {
      // The program sees its carrier go at once, and may end by itself.
      link.CloseLink();
      endAt = pc::Now() + kHangupGraceNs;
    }
    if (pc::Now() >= endAt || (!link.linked() && pc::Now() >= linkBy)) {
      internal::EndGroup(pid, emulator);
      out.endedByVyx = true;
      break;
    }
    int64_t until = std::min({endAt, link.linked() ? kNever : linkBy, internal::NextLookOut()});
    // At the local console the keyboard and the screen are the machine's
    // own devices: a halt services them as every key wait does.
    if (line)
      host::Wait(until);
    else
      HaltUntil(until);
    link.Pump();
    internal::LookOut(pc::Now());
  }
  out.linked = link.linked();
  out.callerGone = endAt != kNever;
  if (!out.endedByVyx && !link.callerGone()) link.Finish(pc::Now() + kFinishNs);
  link.CloseLink();
  return out;
}

}  // namespace

void SetDoorLine(int com, bool show) {
  door.com = com;
  door.show = show;
}

std::vector<std::string> TakeDoorNotes() {
  std::vector<std::string> notes;
  notes.swap(door.notes);
  return notes;
}

bool DosProgramsOff() {
  const char* v = getenv("VYX_DOSBOX");
  return v && !*v;
}

bool IsDosProgram(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  unsigned char head[4] = {};
  ssize_t n = 0;
  if (fd >= 0) {
    n = read(fd, head, sizeof head);
    close(fd);
  }
  if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return false;
  if (n >= 2 && head[0] == '#' && head[1] == '!') return false;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z') return true;
  size_t slash = host.rfind('/');
  std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".com") == 0;
}

int RunDosProgram(const std::string& host, char* const argv[]) {
  DoorPlan plan;
  std::string why;
  PlanResult planned = PlanDoor(host, argv, door.com, &plan, &why);
  if (planned == PlanResult::TailTooLong) return -1;
  if (planned == PlanResult::Warn) {
    Warn(why);
    return -1;
  }
  for (const DoorDrive& drive : plan.drives) {
    char real[PATH_MAX];
    if (drive.letter == 'C' && !door.rootNoted && realpath(drive.root.c_str(), real) && strcmp(real, "/") == 0) {
      door.rootNoted = true;
      door.notes.push_back("C: is the host's root, so a DOS door sees the whole host: map C: with VYX_DRIVE_C");
    }
  }
  const char* name = argv[0] ? argv[0] : host.c_str();
  std::string helpers = HelperDirectory();
  if (helpers.empty()) {
    Warn(std::string(name) + ": VYXFOSSL.COM and VYXLAUNC.COM, which run DOS programs in dosbox, are not installed");
    return -1;
  }
  std::string token = Token();
  std::string dir = MakeRunDirectory(plan, helpers, token, &why);
  if (dir.empty()) {
    internal::ForgetDirectory();
    Warn(std::string(name) + ": " + why);
    return -1;
  }

  console::Flush();
  Line* line = TakeCallerLine(door.com);
  DoorLink link(line, door.show);
  int result = -1;
  if (!link.Listen(token)) {
    Warn(std::string(name) + ": no port on 127.0.0.1 for dosbox: " + strerror(errno));
  } else if (!WriteFile(dir + "/dosbox.conf", DoorConfig(plan, dir, link.port()))) {
    Warn(std::string(name) + ": cannot write the settings for dosbox in " + dir + ": " + strerror(errno));
  } else {
    pid_t pid = StartEmulator(plan, dir);
    if (pid < 0) {
      Warn(std::string(name) + ": " + plan.emulator + " (dosbox, or VYX_DOSBOX) could not be started: " +
           strerror(errno));
    } else {
      bool lent = line != nullptr;
      if (lent) internal::LendKeyboard(true);
      RunOutcome outcome = Relay(pid, line, link);
      if (lent) internal::LendKeyboard(false);
      // A program whose caller hung up gives -1 however it ended: the line
      // ends as a lost carrier, whatever the program made of it.
      if (!outcome.endedByVyx && !outcome.callerGone) {
        result = RecordedErrorlevel(dir);
        if (!outcome.linked)
          Warn(std::string(name) + ": the program could not be reached in dosbox (no link from its COM port)");
        else if (result < 0)
          Warn(std::string(name) + ": dosbox ended without the program's errorlevel");
      }
    }
  }
  RemoveTree(dir);
  internal::ForgetDirectory();
  // A signal or the caller's end that came meanwhile is acted on now.
  internal::HandleSignals();
  internal::ActOnCallerGone();
  return result;
}

}  // namespace pc::dos
