// The pages and the token file.
#include "pc/sysop/web_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifndef VYX_INSTALLED_WEB_PAGES
#define VYX_INSTALLED_WEB_PAGES "/usr/share/vyx/web"
#endif

namespace pc::web {
namespace {

struct Known {
  const char* name;
  const char* type;
};

constexpr Known kPages[] = {
    {"index.html", "text/html; charset=utf-8"},  {"node.html", "text/html; charset=utf-8"},
    {"login.html", "text/html; charset=utf-8"},  {"app.css", "text/css; charset=utf-8"},
    {"login.css", "text/css; charset=utf-8"},    {"list.js", "text/javascript; charset=utf-8"},
    {"node.js", "text/javascript; charset=utf-8"}, {"login.js", "text/javascript; charset=utf-8"},
};
constexpr size_t kMostPageBytes = 1 << 20;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string PagesFolder() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string exe(self, static_cast<size_t>(n));
    std::string beside = exe.substr(0, exe.rfind('/') + 1) + "web-pages";
    struct stat st;
    if (stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return beside;
  }
  return VYX_INSTALLED_WEB_PAGES;
}

std::string LoadPages(const std::string& folder, std::map<std::string, Page>* pages) {
  for (const Known& k : kPages) {
    std::string path = folder + "/" + k.name;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Errno(path);
    std::string body;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && body.size() < kMostPageBytes)
      body.append(buffer, static_cast<size_t>(n));
    int error = errno;
    close(fd);
    if (n < 0) {
      errno = error;
      return Errno(path);
    }
    (*pages)[k.name] = Page{k.type, body};
  }
  return "";
}

std::string TokenPath(const std::string& runDir) { return runDir + "/web.token"; }

std::string WriteTokenFile(const std::string& runDir, const std::string& url) {
  std::string path = TokenPath(runDir);
  std::string fresh = path + ".new";
  unlink(fresh.c_str());
  int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Errno(fresh);
  std::string line = url + "\n";
  bool written = fchmod(fd, 0600) == 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written || rename(fresh.c_str(), path.c_str()) != 0) {
    if (written) error = errno;
    unlink(fresh.c_str());
    errno = error;
    return Errno(path);
  }
  return "";
}

void RemoveTokenFile(const std::string& runDir) { unlink(TokenPath(runDir).c_str()); }

}  // namespace pc::web
