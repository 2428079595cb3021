// Connecting to a node's monitor socket, asking it, and watching it.
#include "pc/sysop/monitor_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "pc/bios/internal.h"
#include "pc/machine/host_wait.h"
#include "pc/sysop/monitor_protocol.h"
#include "pc/sysop/run_dir.h"

namespace pc::monitor {
namespace {

constexpr int kAnswerMs = 5000;  // a live session answers at its next wait

std::string NoSession(int node) { return "no session on node " + std::to_string(node); }

void Load(const uint8_t* message, size_t n) {
  if (n != kScreenBytes) return;
  internal::LoadVideo(message + kScreenHeader, message[1], message[2], message[3] != 0);
}

// Keys go out many to a message, as many as the session reads in one; while
// the session has no room for them they wait here, then in the terminal.
constexpr size_t kKeysPerMessage = 255;
constexpr size_t kKeysWaitingAtMost = 4096;

class Watcher final : public host::Watcher {
 public:
  void Watch(host::WaitSet& set) override { set.Add(fd, keys.empty() ? POLLIN : POLLIN | POLLOUT); }
  void Ready(int64_t now) override {
    SendKeys();
    while (fd >= 0) {
      uint8_t message[kLargestMessage];
      ssize_t n = recv(fd, message, sizeof message, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n > 0 && message[0] == kScreen) {
        Load(message, static_cast<size_t>(n));
        continue;
      }
      End(n > 0 && message[0] == kRefused
              ? "refused: " + std::string(reinterpret_cast<char*>(message) + 1, static_cast<size_t>(n) - 1)
              : "the session on node " + std::to_string(node) + " has ended");
    }
  }
  void Shutdown() override {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  void End(const std::string& why) {
    ended = why;
    keys.clear();
    Shutdown();
    host::Remove(this);
  }

  void SendKeys() {
    while (fd >= 0 && !keys.empty()) {
      size_t count = std::min(keys.size(), kKeysPerMessage);
      uint8_t message[1 + 2 * kKeysPerMessage];
      message[0] = kKeys;
      for (size_t i = 0; i < count; ++i) {
        message[1 + 2 * i] = static_cast<uint8_t>(keys[i] & 0xFF);
        message[2 + 2 * i] = static_cast<uint8_t>(keys[i] >> 8);
      }
      ssize_t n = send(fd, message, 1 + 2 * count, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < 0) {
        End("the session on node " + std::to_string(node) + " has ended");
        return;
      }
      keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count));
    }
  }

  std::deque<uint16_t> keys;
  int fd = -1;
  int node = 0;
  std::string ended = "not watching";
};
Watcher watcher;

// Connects and says what the monitor wants; the session's first answer
// comes back in *first.
std::string Open(const std::string& dir, int node, uint8_t hello, int* fd, std::string* first) {
  std::string path = rundir::SocketPath(dir, node);
  if (!rundir::FitsSocketAddress(path)) return path + " is too long for a socket address";
  if (!SessionLive(dir, node)) return NoSession(node);
  int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (s < 0) return std::string("socket: ") + std::strerror(errno);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::string why = errno == ENOENT || errno == ECONNREFUSED ? NoSession(node)
                                                               : path + ": " + std::strerror(errno);
    close(s);
    return why;
  }
  if (send(s, &hello, 1, MSG_NOSIGNAL) != 1) {
    close(s);
    return NoSession(node);
  }
  pollfd p{s, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, kAnswerMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    close(s);
    return "node " + std::to_string(node) + " does not answer";
  }
  std::string message(kLargestMessage, '\0');
  ssize_t n = recv(s, message.data(), message.size(), 0);
  if (n <= 0) {
    close(s);
    return NoSession(node);
  }
  message.resize(static_cast<size_t>(n));
  if (message[0] == static_cast<char>(kRefused)) {
    close(s);
    return "refused: " + message.substr(1);
  }
  *fd = s;
  *first = message;
  return "";
}

}  // namespace

bool SessionLive(const std::string& dir, int node) {
  std::string path = rundir::LockPath(dir, node);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

std::vector<int> NodesWith(const std::string& dir, const char* suffix) {
  std::vector<int> nodes;
  DIR* d = opendir(dir.c_str());
  if (!d) return nodes;
  size_t suffixLength = std::strlen(suffix);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() <= 5 + suffixLength || name.compare(0, 5, "node-") != 0) continue;
    if (name.compare(name.size() - suffixLength, suffixLength, suffix) != 0) continue;
    std::string digits = name.substr(5, name.size() - 5 - suffixLength);
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    nodes.push_back(std::stoi(digits));
  }
  closedir(d);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

std::string Query(const std::string& dir, int node, std::string* description) {
  int fd = -1;
  std::string answer;
  std::string why = Open(dir, node, kQuery, &fd, &answer);
  if (!why.empty()) return why;
  close(fd);
  *description = answer.substr(1);
  return "";
}

std::string Watch(const std::string& dir, int node) {
  int fd = -1;
  std::string first;
  std::string why = Open(dir, node, kAttach, &fd, &first);
  if (!why.empty()) return why;
  Load(reinterpret_cast<const uint8_t*>(first.data()), first.size());
  watcher.fd = fd;
  watcher.node = node;
  watcher.ended.clear();
  return "";
}

void Follow() { host::Add(&watcher); }

std::string WatchEnded() { return watcher.ended; }

void SendKey(uint16_t code) {
  if (watcher.fd >= 0) watcher.keys.push_back(code);
}

void SendKeys() { watcher.SendKeys(); }

bool RoomForKeys() { return watcher.keys.size() < kKeysWaitingAtMost; }

}  // namespace pc::monitor
