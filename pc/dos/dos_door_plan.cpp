// The layout of a DOS program's run: which emulator, which drives at which
// letters, the program and its starting directory as DOS paths on them, and
// the settings and files that VYX writes for the emulator. Only what the
// emulator would show unchanged is given to it: a long host name would
// appear there under a made-up short name, and a path outside the drives
// would not appear at all.
#include "pc/dos/dos_door_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pc/dos/dos.h"

namespace pc::dos {
namespace {

constexpr int kEmulatorPorts = 4;

std::string Normal(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Real(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : Normal(path);
}

bool Executable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A program name as the shell would find it: a path when it has a slash,
// else the first executable of that name in PATH's directories.
std::string FindExecutable(const std::string& name) {
  if (name.find('/') != std::string::npos) return Executable(name) ? name : "";
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t at = 0;
  for (;;) {
    size_t end = dirs.find(':', at);
    std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (Executable(candidate)) return candidate;
    if (end == std::string::npos) return "";
    at = end + 1;
  }
}

// C: as VYX maps it (its own directory, else the host's root) and every
// VYX_DRIVE_x that is set.
std::vector<DoorDrive> MappedDrives() {
  std::vector<DoorDrive> drives;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string var = std::string("VYX_DRIVE_") + d;
    const char* v = getenv(var.c_str());
    if (v && *v)
      drives.push_back({d, Normal(v)});
    else if (d == 'C')
      drives.push_back({d, "/"});
  }
  return drives;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// The components of path below root, or false when it is not under it.
bool Below(const std::string& root, const std::string& path, std::vector<std::string>* parts) {
  std::string rest;
  if (root == "/") {
    rest = path;
  } else if (path == root) {
    rest.clear();
  } else if (path.compare(0, root.size() + 1, root + "/") == 0) {
    rest = path.substr(root.size());
  } else {
    return false;
  }
  parts->clear();
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    if (end > at) parts->push_back(rest.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

std::string Warning(const char* name, const std::string& text) { return std::string(name) + ": " + text; }

}  // namespace

bool IsShortName(const std::string& name) {
  static const char kForbidden[] = " \"*+,/:;<=>?[\\]|.";
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (const std::string& part : {base, ext})
    for (unsigned char c : part)
      if (c < 0x20 || c >= 0x7F || strchr(kForbidden, c)) return false;
  return true;
}

std::string DosPathOn(const std::vector<DoorDrive>& drives, const std::string& host, std::string* longName) {
  longName->clear();
  const DoorDrive* best = nullptr;
  size_t bestLength = 0;
  std::vector<std::string> bestParts;
  for (const DoorDrive& drive : drives) {
    // A root named through a symbolic link is matched by its real path too.
    for (const std::string& root : {drive.root, Real(drive.root)}) {
      std::vector<std::string> parts;
      size_t length = root == "/" ? 1 : root.size() + 1;
      if (Below(root, host, &parts) && length > bestLength) {
        best = &drive;
        bestLength = length;
        bestParts = parts;
      }
    }
  }
  if (!best) return "";
  std::string dos = std::string(1, best->letter) + ":";
  for (const std::string& part : bestParts) {
    if (!IsShortName(part)) {
      *longName = part;
      return "";
    }
    dos += "\\" + Upper(part);
  }
  if (bestParts.empty()) dos += "\\";
  return dos;
}

PlanResult PlanDoor(const std::string& host, char* const argv[], int com, DoorPlan* plan, std::string* why) {
  const char* name = argv[0] ? argv[0] : host.c_str();
  for (int i = 1; argv[i]; ++i) {
    if (i > 1) plan->tail += ' ';
    plan->tail += argv[i];
  }
  if (plan->tail.size() > kDoorTailMax) return PlanResult::TailTooLong;

  const char* named = getenv("VYX_DOSBOX");
  plan->emulator = FindExecutable(named ? named : "dosbox");
  if (plan->emulator.empty()) {
    *why = Warning(name, named ? std::string("VYX_DOSBOX=") + named + " names no emulator that can be run"
                               : "a DOS program, and no dosbox on PATH to run it (install dosbox, or name "
                                 "the emulator in VYX_DOSBOX)");
    return PlanResult::Warn;
  }
  if (const char* conf = getenv("VYX_DOSBOX_CONF"); conf && *conf) plan->sysopConf = conf;

  plan->drives = MappedDrives();
  for (const DoorDrive& drive : plan->drives) {
    if (drive.letter == 'Z') {
      *why = Warning(name, "VYX_DRIVE_Z is set, but Z: is dosbox's own drive");
      return PlanResult::Warn;
    }
    // The mount line quotes the path, and dosbox has no way to quote a quote.
    if (drive.root.find('"') != std::string::npos) {
      *why = Warning(name, std::string("VYX_DRIVE_") + drive.letter + "=" + drive.root +
                               " holds a \", which dosbox's mount line cannot take");
      return PlanResult::Warn;
    }
  }
  for (char d = 'Y'; d >= 'A' && !plan->helper; --d) {
    bool used = false;
    for (const DoorDrive& drive : plan->drives) used |= drive.letter == d;
    if (!used) plan->helper = d;
  }

  // The program by the real path of its directory, as the drives' roots are
  // matched; the file itself keeps its name (a link is followed by the host).
  std::string file = host;
  if (file[0] != '/') file = Real(".") + "/" + file;
  size_t slash = file.rfind('/');
  std::string dir = Real(slash == 0 ? "/" : file.substr(0, slash));
  std::string longName;
  plan->program = DosPathOn(plan->drives, (dir == "/" ? "" : dir) + "/" + file.substr(slash + 1), &longName);
  if (plan->program.empty()) {
    *why = Warning(name, longName.empty() ? file + " is on no drive that VYX maps (C: or a VYX_DRIVE_x)"
                                          : "\"" + longName + "\" in " + file +
                                                " is no DOS 8.3 name, so dosbox would not show it as it is");
    return PlanResult::Warn;
  }
  std::string current = Real(HostPath(CurrentDir().c_str()));
  plan->start = DosPathOn(plan->drives, current, &longName);
  if (plan->start.empty()) {
    *why = Warning(name, longName.empty() ? "the current directory " + current +
                                                " is on no drive that VYX maps (C: or a VYX_DRIVE_x)"
                                          : "\"" + longName + "\" in the current directory " + current +
                                                " is no DOS 8.3 name, so dosbox would not show it as it is");
    return PlanResult::Warn;
  }
  if (!plan->helper) {
    *why = Warning(name, "every drive letter is mapped, none is left for VYX's own files");
    return PlanResult::Warn;
  }
  if (com > kEmulatorPorts) {
    *why = Warning(name, "the node's port COM" + std::to_string(com) + " is above COM4, the last port dosbox has");
    return PlanResult::Warn;
  }
  plan->port = com >= 1 ? com : 1;
  return PlanResult::Ok;
}

std::string DoorConfig(const DoorPlan& plan, const std::string& directory, int listenPort) {
  std::string c;
  // Headless: no window, no sound, nothing taken from the host's keyboard
  // or mouse, nothing on the other ports.
  c += "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\nwaitonerror=false\n";
  // Nobody sees the window: drawing it less often lowers a waiting door's CPU.
  c += "[render]\nframeskip=10\n";
  c += "[mixer]\nnosound=true\n";
  c += "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n";
  c += "[sblaster]\nsbtype=none\noplmode=none\n";
  c += "[gus]\ngus=false\n";
  c += "[midi]\nmpu401=none\nmididevice=none\n";
  c += "[joystick]\njoysticktype=none\n";
  c += "[ipx]\nipx=false\n";
  c += "[serial]\n";
  for (int n = 1; n <= kEmulatorPorts; ++n) {
    c += "serial" + std::to_string(n) + "=";
    if (n == plan.port)
      c += "nullmodem server:127.0.0.1 port:" + std::to_string(listenPort) + " usedtr:1 transparent:0\n";
    else
      c += "disabled\n";
  }
  c += "[autoexec]\n@echo off\n";
  for (const DoorDrive& drive : plan.drives)
    c += std::string("mount ") + drive.letter + " \"" + drive.root + "\"\n";
  c += std::string("mount ") + plan.helper + " \"" + directory + "\"\n";
  c += "config -securemode\n";
  c += std::string(1, plan.helper) + ":\\VYXFOSSL.COM " + std::to_string(plan.port) + "\n";
  c += std::string(1, plan.helper) + ":\\VYXLAUNC.COM\n";
  c += "exit\n";
  return c;
}

std::string ProgramText(const DoorPlan& plan) {
  return plan.program + "\r\n" + plan.start + "\r\n" + plan.tail + "\r\n" + std::to_string(plan.port) + "\r\n";
}

std::string WithoutAutoexec(const std::string& conf) {
  std::string out;
  bool skipping = false;
  size_t at = 0;
  while (at < conf.size()) {
    size_t end = conf.find('\n', at);
    std::string line = conf.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    at = end == std::string::npos ? conf.size() : end + 1;
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '[') {
      size_t close = line.find(']', first);
      std::string section = Upper(line.substr(first + 1, close == std::string::npos ? 0 : close - first - 1));
      skipping = section == "AUTOEXEC";
    }
    if (!skipping) out += line;
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

}  // namespace pc::dos
