// DOS paths on the host: drive letters map to directories (VYX_DRIVE_X, C: is
// /), a backslash is always a separator, and a component that does not exist
// as written is matched without regard to case, as DOS names are. A drive's
// root has no parent, and each drive keeps its own current directory.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/dos/internal.h"

namespace pc::dos {
namespace {

constexpr int kDrives = 26;

// Where a drive's current directory is: components below the drive's root.
// The drive the door started on outside every mapped root counts from the
// start directory instead, the highest place a relative path then reaches.
struct Place {
  std::string base;  // host directory that ".." never leaves; "" = the root
  std::vector<std::string> below;
};

struct DriveState {
  bool known = false;
  char current = 'C';
  Place places[kDrives];
  // getcwd() when the current drive's place was last taken: a host directory
  // changed behind the machine's back (a test, a chdir of our own) is noticed.
  std::string physical;
};
DriveState drives;

int Index(char drive) { return toupper(static_cast<unsigned char>(drive)) - 'A'; }

std::string DriveRoot(char drive) {
  drive = static_cast<char>(toupper(static_cast<unsigned char>(drive)));
  std::string var = "VYX_DRIVE_";
  var += drive;
  if (const char* v = getenv(var.c_str()); v && *v) {
    std::string root = v;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
  }
  if (drive == 'C') return "/";
  // A drive nobody wired: a path under a non-directory, so every use of it
  // fails with "path not found" instead of reaching the host's root.
  return std::string("/dev/null/") + drive + ":";
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool HasDrive(const std::string& p) {
  return p.size() >= 2 && isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

std::vector<std::string> Components(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string HostOf(char drive, const Place& place) {
  std::string out = place.base.empty() ? DriveRoot(drive) : place.base;
  for (const std::string& part : place.below) {
    if (out.empty() || out.back() != '/') out += '/';
    out += part;
  }
  return out;
}

std::string Cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "/";
}

// The components of path below root, or false when path is not under it.
bool Below(const std::string& root, const std::string& path, std::vector<std::string>* below) {
  if (root == "/") {
    *below = Components(path);
    return true;
  }
  if (path != root && path.rfind(root + "/", 0) != 0) return false;
  *below = Components(path.substr(root.size()));
  return true;
}

// The current drive and its place from the host's current directory: the
// drive whose root holds it, the longest root first (a root named through a
// symbolic link is also matched by its real path).
void TakeHostDirectory(const std::string& cwd) {
  char best = 0;
  size_t bestLength = 0;
  std::vector<std::string> bestBelow;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string var = std::string("VYX_DRIVE_") + d;
    const char* v = getenv(var.c_str());
    if (!(v && *v) && d != 'C') continue;
    std::string root = DriveRoot(d);
    std::vector<std::string> roots{root};
    char real[PATH_MAX];
    if (realpath(root.c_str(), real) && root != real) roots.push_back(real);
    for (const std::string& r : roots) {
      std::vector<std::string> below;
      size_t length = r == "/" ? 1 : r.size() + 1;
      if (Below(r, cwd, &below) && length > bestLength) {
        best = d;
        bestLength = length;
        bestBelow = below;
      }
    }
  }
  if (best) {
    drives.current = best;
    drives.places[Index(best)] = Place{"", bestBelow};
  } else {
    drives.current = 'C';
    drives.places[Index('C')] = Place{cwd, {}};
  }
  drives.physical = cwd;
}

// Brings the current drive's place up to date with the host's directory.
void Sync() {
  std::string cwd = Cwd();
  if (drives.known && cwd == drives.physical) return;
  bool first = !drives.known;
  drives.known = true;
  if (first && internal::InheritDirectories()) {
    drives.physical = cwd;
    return;
  }
  TakeHostDirectory(cwd);
}

Place& PlaceOf(char drive) {
  if (Index(drive) == Index(drives.current)) Sync();
  return drives.places[Index(drive)];
}

// A DOS path taken apart: its drive and where it leads, ".." never above the
// drive's root (or the start directory).
struct Located {
  char drive;
  Place place;
  bool trailing;  // ends in a separator or is a drive alone: a directory
};

Located Locate(const std::string& p) {
  Sync();
  Located at{drives.current, {}, false};
  size_t i = 0;
  if (HasDrive(p)) {
    at.drive = static_cast<char>(toupper(static_cast<unsigned char>(p[0])));
    i = 2;
  }
  std::string rest = p.substr(i);
  if (rest.empty() || !IsSeparator(rest[0])) at.place = PlaceOf(at.drive);
  for (const std::string& part : Components(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!at.place.below.empty()) at.place.below.pop_back();
      continue;
    }
    at.place.below.push_back(part);
  }
  at.trailing = rest.empty() ? i == 2 : IsSeparator(rest.back());
  return at;
}

// A relative path that never climbs needs no knowledge of where the current
// directory is: the host resolves it from its own.
bool PlainRelative(const std::string& p) {
  if (p.empty() || HasDrive(p) || IsSeparator(p[0])) return false;
  for (const std::string& part : Components(p))
    if (part == "..") return false;
  return true;
}

// The place of a directory with the names as the host has them.
Place WithHostNames(char drive, Place place) {
  std::string host = HostOf(drive, place);
  std::string resolved = ResolveCase(host);
  std::vector<std::string> parts = Components(resolved);
  for (size_t k = 0, n = place.below.size(); k < n && k < parts.size(); ++k)
    place.below[n - 1 - k] = parts[parts.size() - 1 - k];
  return place;
}

std::string Shown(char drive, const Place& place) {
  std::string out(1, drive);
  out += ':';
  if (!place.base.empty()) {
    // Outside every drive: the host directory, in DOS form.
    std::string host = HostOf(drive, place);
    for (char c : host) out += c == '/' ? '\\' : c;
    return out;
  }
  out += '\\';
  for (size_t k = 0; k < place.below.size(); ++k) {
    if (k > 0) out += '\\';
    out += place.below[k];
  }
  return out;
}

// One line per drive that is not at its root, and first the current drive:
// "C", then "D:SUB/INNER" or, for a drive counted from its start directory,
// "C>/start/dir" followed by the place below it on the next line. Names
// that the lines cannot carry (a line feed in a host name) give no table.
bool Encode(std::string* table) {
  Sync();
  std::string out(1, drives.current);
  out += '\n';
  for (int d = 0; d < kDrives; ++d) {
    const Place& place = drives.places[d];
    if (place.base.empty() && place.below.empty()) continue;
    std::string text = place.base;
    for (const std::string& part : place.below) {
      if (!text.empty() || !place.base.empty()) text += '/';
      text += part;
    }
    if (text.find('\n') != std::string::npos) return false;
    out += static_cast<char>('A' + d);
    if (!place.base.empty()) {
      out += '>';
      out += place.base;
      out += '\n';
      out += static_cast<char>('A' + d);
    }
    out += ':';
    for (size_t k = 0; k < place.below.size(); ++k) {
      if (k > 0) out += '/';
      out += place.below[k];
    }
    out += '\n';
  }
  *table = out;
  return true;
}

bool Decode(const std::string& table, DriveState* into) {
  DriveState state;
  size_t at = 0;
  bool first = true;
  while (at < table.size()) {
    size_t end = table.find('\n', at);
    if (end == std::string::npos) return false;  // cut short
    std::string line = table.substr(at, end - at);
    at = end + 1;
    if (line.empty() || !isupper(static_cast<unsigned char>(line[0]))) return false;
    int d = line[0] - 'A';
    if (first) {
      if (line.size() != 1) return false;
      state.current = line[0];
      first = false;
      continue;
    }
    if (line.size() < 2) return false;
    if (line[1] == '>') {
      if (line.size() < 3 || line[2] != '/') return false;
      state.places[d].base = line.substr(2);
      continue;
    }
    if (line[1] != ':') return false;
    std::vector<std::string> below = Components(line.substr(2));
    for (const std::string& part : below)
      if (part == "." || part == "..") return false;
    state.places[d].below = below;
  }
  if (first) return false;
  state.known = true;
  *into = state;
  return true;
}

}  // namespace

std::string SimpleHostPath(const char* path) {
  std::string p = path ? path : "";
  if (PlainRelative(p)) {
    for (char& c : p)
      if (c == '\\') c = '/';
    return p;
  }
  if (p.empty()) return p;
  Located at = Locate(p);
  std::string out = HostOf(at.drive, at.place);
  if (at.trailing && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

std::string ResolveCase(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string done = path[0] == '/' ? "/" : "";
  size_t i = path[0] == '/' ? 1 : 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    std::string next = done + comp;
    if (!comp.empty() && !Exists(next)) {
      std::string dir = done.empty() ? "." : done;
      if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
          if (strcasecmp(e->d_name, comp.c_str()) == 0) {
            next = done + e->d_name;
            break;
          }
        }
        closedir(d);
      }
    }
    done = next;
    if (j < path.size()) done += '/';
    i = j + 1;
  }
  return done;
}

std::string HostPath(const char* path) { return ResolveCase(SimpleHostPath(path)); }

// What the sysop configures names the host as written: a drive letter maps
// to its directory, everything else (a POSIX path, "..") is the host's own.
std::string ConfiguredSimplePath(const char* path) {
  if (!path) path = "";
  size_t size = strlen(path);
  std::string out;
  size_t i = 0;
  // Pass 2 asks this for every script line: no copy of a path without a drive.
  if (size >= 2 && path[1] == ':' && isalpha(static_cast<unsigned char>(path[0]))) {
    std::string p = path;
    char drive = static_cast<char>(toupper(static_cast<unsigned char>(p[0])));
    i = 2;
    out = i < p.size() && IsSeparator(p[i]) ? DriveRoot(drive) : HostOf(drive, PlaceOf(drive));
    if (out == "/" && i < p.size() && IsSeparator(p[i])) out.clear();
    if (i == p.size() || !IsSeparator(p[i])) {
      if (out.empty() || out.back() != '/') out += '/';
    }
  }
  size_t from = out.size();
  if (i < size) out.append(path + i, size - i);
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '\\', '/');
  if (out.empty() && size != 0) out.push_back('/');
  return out;
}

std::string ConfiguredHostPath(const char* path) { return ResolveCase(ConfiguredSimplePath(path)); }

void AbsolutePath(const char* path, char* out, size_t size) {
  std::string host = ConfiguredHostPath(path);
  if (host.empty() || host[0] != '/') host = Cwd() + "/" + host;
  if (host.size() < size) memcpy(out, host.c_str(), host.size() + 1);
}

std::string CurrentDir() {
  Sync();
  return Shown(drives.current, drives.places[Index(drives.current)]);
}

std::string CurrentDir(char drive) {
  if (!isalpha(static_cast<unsigned char>(drive))) return CurrentDir();
  char d = static_cast<char>(toupper(static_cast<unsigned char>(drive)));
  return Shown(d, PlaceOf(d));
}

char CurrentDrive() {
  Sync();
  return drives.current;
}

std::string FullPath(const char* path) {
  std::string p = path ? path : "";
  if (p.empty()) return CurrentDir();
  Located at = Locate(p);
  return Shown(at.drive, WithHostNames(at.drive, at.place));
}

bool SameFile(const char* a, const char* b) {
  std::string x = HostPath(a), y = HostPath(b);
  struct stat sx, sy;
  if (stat(x.c_str(), &sx) == 0 && stat(y.c_str(), &sy) == 0)
    return sx.st_dev == sy.st_dev && sx.st_ino == sy.st_ino;
  return FullPath(a) == FullPath(b) || x == y;
}

// CD X:\DIR sets drive X's directory; the host's follows only for the
// current drive, as only that one is the process's.
int ChangeDir(const char* path) {
  std::string p = path ? path : "";
  Located at = Locate(p);
  Place place = WithHostNames(at.drive, at.place);
  std::string host = HostOf(at.drive, place);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return FromErrno(errno, true);
  if (!S_ISDIR(st.st_mode)) return kPathNotFound;
  if (at.drive == drives.current) {
    if (chdir(host.c_str()) != 0) return FromErrno(errno, true);
    drives.physical = Cwd();
  }
  drives.places[Index(at.drive)] = place;
  return kOk;
}

}  // namespace pc::dos

namespace pc::internal {

using dos::Decode;
using dos::DriveState;
using dos::drives;
using dos::HostOf;
using dos::Index;
using dos::Cwd;

bool EncodeDirectories(std::string* table) { return dos::Encode(table); }

// The directories a command interpreter left: its current drive's becomes
// the host's current directory here too.
void ApplyDirectories(const std::string& table) {
  DriveState state;
  if (!Decode(table, &state)) return;
  std::string host = HostOf(state.current, state.places[Index(state.current)]);
  if (chdir(host.c_str()) != 0) return;
  state.physical = Cwd();
  drives = state;
}

bool TakeDirectories(const std::string& table) {
  DriveState state;
  if (!Decode(table, &state)) return false;
  state.physical = Cwd();
  char real[PATH_MAX];
  std::string host = HostOf(state.current, state.places[Index(state.current)]);
  if (host != state.physical && !(realpath(host.c_str(), real) && state.physical == real)) return false;
  drives = state;
  return true;
}

void ResetDirectories() { drives = DriveState(); }

}  // namespace pc::internal
