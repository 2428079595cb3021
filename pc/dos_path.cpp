// DOS paths on the host: drive letters map to directories (VYX_DRIVE_X, C: is
// /), a backslash is always a separator, and a component that does not exist
// as written is matched without regard to case, as DOS names are.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "pc/dos.h"
#include "pc/dos_internal.h"

namespace pc::dos {
namespace {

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

}  // namespace

std::string SimpleHostPath(const char* path) {
  std::string p = path ? path : "";
  std::string out;
  size_t i = 0;
  if (p.size() >= 2 && isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    std::string root = DriveRoot(p[0]);
    i = 2;
    if (i < p.size() && (p[i] == '\\' || p[i] == '/')) {
      out = root == "/" ? "" : root;
    } else {
      // Relative to the drive's current directory: the host's when it lies on
      // that drive, else the drive's root.
      char buf[4096];
      std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
      if (root == "/" || cwd.rfind(root, 0) == 0)
        out = cwd;
      else
        out = root;
      if (out.empty() || out.back() != '/') out += '/';
    }
  }
  for (; i < p.size(); ++i) out += p[i] == '\\' ? '/' : p[i];
  if (out.empty() && !p.empty()) out = "/";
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

std::string CurrentDir() {
  char buf[4096];
  std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
  // The drive whose root holds the directory, the longest root first.
  char best = 'C';
  size_t bestLen = 0;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string var = std::string("VYX_DRIVE_") + d;
    const char* v = getenv(var.c_str());
    if (!v || !*v) continue;
    std::string root = v;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if ((cwd == root || cwd.rfind(root + "/", 0) == 0) && root.size() > bestLen) {
      best = d;
      bestLen = root.size();
    }
  }
  std::string rest = bestLen > 1 ? cwd.substr(bestLen) : cwd;
  std::string out(1, best);
  out += ':';
  if (rest.empty()) rest = "/";
  for (char c : rest) out += c == '/' ? '\\' : c;
  return out;
}

char CurrentDrive() { return CurrentDir()[0]; }

int ChangeDir(const char* path) {
  std::string host = HostPath(path);
  if (chdir(host.c_str()) == 0) return kOk;
  return FromErrno(errno, true);
}

}  // namespace pc::dos
