// The run directory and the names of a node's files in it.
#include "pc/sysop/run_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc::rundir {
namespace {

// The empty string is a valid answer here: set is true whenever VYX_RUNDIR exists, even empty, so
// Find can tell "no directory wanted" from the defaults. An empty XDG_RUNTIME_DIR or TMPDIR counts
// as unset, so uid 1000 with neither gets /tmp/vyx-1000.
std::string Chosen(bool* set) {
  *set = true;
  if (const char* dir = std::getenv("VYX_RUNDIR")) return dir;
  *set = false;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) return std::string(xdg) + "/vyx";
  if (geteuid() == 0) return "/run/vyx";
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  return base + "/vyx-" + std::to_string(geteuid());
}

// The directory is looked at through a descriptor opened without following
// a symbolic link, so what is checked is what is used; with kept, that
// descriptor stays open for every later use.
std::string Refusal(const std::string& path, bool anyOwner, uid_t owner = geteuid(), int* kept = nullptr) {
  struct stat st;
  // This first look mainly gives a link its own message. The fstat below fills st again from the
  // descriptor, so owner and mode belong to the directory really opened, even if the path was
  // swapped in between.
  if (lstat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return path + " is a symbolic link";
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return path + (errno == ENOTDIR ? " is not a directory" : ": " + std::string(std::strerror(errno)));
  std::string why;
  if (fstat(fd, &st) != 0)
    why = path + ": " + std::strerror(errno);
  else if (st.st_uid != owner && !anyOwner)
    why = path + " is owned by another user (uid " + std::to_string(st.st_uid) + ")";
  else if (st.st_mode & 077)
    why = path + " is open to group or others";
  // The descriptor is handed over only on acceptance; after a refusal it is closed and the
  // caller's value stays as it was.
  if (why.empty() && kept)
    *kept = fd;
  else
    close(fd);
  return why;
}

}  // namespace

RunDir Find(bool create) {
  bool set = false;
  std::string path = Chosen(&set);
  RunDir r;
  r.looked = path;
  if (set && path.empty()) return r;
  // An existing entry is no error here, since Refusal checks it like a new one. Only the last
  // component is made, so a missing parent ends in why.
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    r.why = path + ": " + std::strerror(errno);
    return r;
  }
  // Root may watch another user's sessions: its monitor takes that user's
  // directory as it is; a session always needs its own.
  std::string refused = Refusal(path, !create && geteuid() == 0, geteuid(), create ? &r.fd : nullptr);
  struct stat st;
  // Refusal returns only text, so the path is looked at again to learn whether it is absent. A
  // dangling link is not missing, because lstat sees the link itself.
  r.missing = lstat(path.c_str(), &st) != 0 && errno == ENOENT;
  if (!refused.empty()) {
    r.why = refused;
    return r;
  }
  r.path = path;
  r.through = path;
  // RunDir has no destructor, so r.fd stays open when the copies go, and through works only as
  // long as it is open.
  if (r.fd >= 0) {
    std::string through = "/proc/self/fd/" + std::to_string(r.fd);
    if (access(through.c_str(), X_OK) == 0) r.through = through;  // without /proc: the path
  }
  return r;
}

RunDir FindOfUser(const std::string& name) {
  RunDir r;
  errno = 0;
  const passwd* user = getpwnam(name.c_str());
  if (!user) {
    r.why = "no user named " + name;
    return r;
  }
  uid_t uid = user->pw_uid;
  std::string session = "/run/user/" + std::to_string(uid) + "/vyx";
  struct stat st;
  // Anything found under this name settles the choice, even a link or a file; Refusal then turns
  // it down rather than the fallback being tried.
  if (lstat(session.c_str(), &st) == 0) {
    r.looked = session;
  } else if (uid == 0) {
    r.looked = "/run/vyx";
  } else {
    const char* tmp = std::getenv("TMPDIR");
    r.looked = std::string(tmp && *tmp ? tmp : "/tmp") + "/vyx-" + std::to_string(uid);
  }
  r.missing = lstat(r.looked.c_str(), &st) != 0 && errno == ENOENT;
  std::string refused = Refusal(r.looked, false, uid);
  if (!refused.empty()) {
    // A missing directory is no refusal here: path and why both stay empty and missing tells the
    // caller, whereas Find fills why as well.
    if (!r.missing) r.why = refused;
    return r;
  }
  r.path = r.looked;
  r.through = r.path;
  return r;
}

RunDir FindForMonitor(const std::string& user) { return user.empty() ? Find(false) : FindOfUser(user); }

std::string SocketPath(const std::string& dir, int node) {
  return dir + "/node-" + std::to_string(node) + ".sock";
}
std::string LockPath(const std::string& dir, int node) {
  return dir + "/node-" + std::to_string(node) + ".lock";
}
std::string EndPath(const std::string& dir, int node) {
  return dir + "/node-" + std::to_string(node) + ".end";
}

// Strictly less, to leave room for the terminating NUL: with a 108-byte sun_path the longest path
// is 107 bytes.
bool FitsSocketAddress(const std::string& path) { return path.size() < sizeof(sockaddr_un{}.sun_path); }

}  // namespace pc::rundir
