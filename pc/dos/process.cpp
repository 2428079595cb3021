// DOS process services on the host: a program started with its word list
// (never through a shell), and COMSPEC run with "/c" and the line. The child
// gets the host environment, a clean signal state and the caller's line;
// while the local screen is drawn it runs on a pseudo-terminal whose output
// goes through the teletype into the video buffer.
#include "pc/dos/process.h"
#include "pc/host/terminal_modes.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "pc/com/serial_lines.h"
#include "pc/dos/directory_report.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_door.h"
#include "pc/dos/internal.h"
#include "pc/local/local_console.h"
#include "pc/machine/internal.h"

extern char** environ;

namespace pc::dos {
namespace {

constexpr size_t kMaxTail = 128;

// A program name as DOS takes it: with no extension in its last component it
// is tried as written, then as .com and .exe (each matched on the host
// without regard to case).
std::vector<std::string> Candidates(const char* program, std::string (*host)(const char*)) {
  std::string name = program;
  std::vector<std::string> hosts{host(program)};
  size_t cut = name.find_last_of("\\/:");
  std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  if (last.find('.') == std::string::npos) {
    hosts.push_back(host((name + ".com").c_str()));
    hosts.push_back(host((name + ".exe").c_str()));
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

  // A child that inherits the terminal finds it as the sysop left it, not
  // in the keyboard's raw mode.
  if (!onPty) terminal::SuspendModes();
  internal::ChildStart start{host.c_str(), argv, envp.data()};
  if (onPty) {
    start.ptySlave = pty.slaveName.c_str();
    start.ptyMaster = pty.master;
    start.screen = screen;
  }
  int result = internal::RunChild(start, spawnError);
  if (onPty)
    close(pty.master);
  else
    terminal::ResumeModes();
  // A signal or the caller's end that came while the child ran is acted on
  // now, with the console the door's own again.
  internal::HandleSignals();
  internal::ActOnCallerGone();
  return result;
}

// The command interpreter when COMSPEC is unset: the doscmd beside the
// running program (a build folder, an unpacked copy), else the one installed
// with it.
std::string DefaultInterpreter() {
  std::string beside = ProgramDirectory() + "/doscmd";
#ifdef VYX_INSTALLED_DOSCMD
  if (access(beside.c_str(), X_OK) != 0) return VYX_INSTALLED_DOSCMD;
#endif
  return beside;
}

}  // namespace

std::string ProgramDirectory() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = 0;
  std::string path = self;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

namespace {

int SpawnFound(const char* program, std::string (*host)(const char*), char* const argv[], int* error) {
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
  std::vector<std::string> candidates = Candidates(program, host);
  for (const std::string& name : candidates) {
    if (!IsProgramFile(name)) continue;
    // A DOS program runs under the emulator, and the search ends with it
    // whatever its result: no error, so the caller looks no further.
    if (IsDosProgram(name) && !DosProgramsOff()) return RunDosProgram(name, argv);
    int spawnError = 0;
    int status = Start(name, argv, &spawnError);
    if (status >= 0) return status;
    *error = spawnError == ENOEXEC ? kBadFormat : spawnError == ENOMEM ? kNotEnoughMemory : kAccessDenied;
    return -1;
  }
  *error = MissingReason(candidates[0]);
  return -1;
}

}  // namespace

int Spawn(const char* program, char* const argv[], int* error) {
  return SpawnFound(program, HostPath, argv, error);
}

int SpawnFromPath(const char* directory, const char* name, char* const argv[], int* error) {
  std::string host = PathDirectoryHost(directory);
  if (!host.empty() && host.back() != '/') host += '/';
  return SpawnFound((host + name).c_str(), ConfiguredHostPath, argv, error);
}

int RunCommandLine(const char* line, int* error) {
  const char* comspec = GetEnv("COMSPEC");
  std::string interpreter = comspec && *comspec ? comspec : DefaultInterpreter();
  std::string text = line;
  char* argv[] = {interpreter.data(), const_cast<char*>("/c"), text.data(), nullptr};
  DirectoryReport report;
  int status = SpawnFound(interpreter.c_str(), ConfiguredHostPath, argv, error);
  report.Take();
  return status;
}

}  // namespace pc::dos
