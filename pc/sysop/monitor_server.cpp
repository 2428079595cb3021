// The monitor socket of a session: the listening socket, its lock, the
// connections, and the screens and keys that pass on them.
#include "pc/sysop/monitor_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/local/local_console.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/machine.h"
#include "pc/sysop/monitor_protocol.h"
#include "pc/sysop/run_dir.h"
#include "pc/sysop/session_log.h"

namespace pc::monitor {
namespace {

constexpr int64_t kScreenIntervalNs = 20000000;  // 20 ms, as the local screen
// A few screens in flight at most, so a monitor that catches up sees the
// present and not a backlog.
constexpr int kSendBuffer = 32 * 1024;
constexpr int kMessagesPerWait = 64;
// Peers that connect and never speak: at most this many wait for their
// first message at once, each for at most 5 seconds.
constexpr int kUnspokenAtMost = 16;
constexpr int64_t kFirstMessageNs = 5000000000LL;
// Descriptors that monitors never take: the script's reopen for each line,
// a DOS line and what it starts, the log.
constexpr rlim_t kReserveDescriptors = 32;
// The host refused an accept for want of descriptors: the listener rests.
constexpr int64_t kAcceptRestNs = 1000000000LL;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

class Connection;
void BuildFrame();

struct ServerState {
  int listenFd = -1;
  int lockFd = -1;
  std::string socketPath;
  Describe describe = nullptr;
  std::vector<Connection*> connections;  // reused once closed, never freed
  uint8_t frame[kScreenBytes] = {};
  uint64_t version = 0;  // counts the screens that differed
  int64_t lastBuilt = -kScreenIntervalNs;
  bool recheck = false;  // a change may have come since the last screen
  bool dosLine = false;
  bool removalRegistered = false;
  int64_t acceptRestsUntil = 0;
};
ServerState server;

class Connection final : public Device, public host::Watcher {
 public:
  void Open(int descriptor, uid_t peer, int64_t now) {
    fd = descriptor;
    uid = peer;
    openedAt = now;
    spoken = false;
    attached = false;
    blocked = false;
    broken = false;
    sent = 0;
    keys.clear();
    keysTaken = 0;
    Attach(this);
    host::Add(this);
  }

  bool Live() const { return fd >= 0; }
  bool Unspoken() const { return fd >= 0 && !spoken; }
  bool Watching() const { return fd >= 0 && attached && !broken; }
  bool Behind() const { return attached && !broken && sent != server.version; }

  // --- Device: a connection found broken while sending is closed at the
  // next delivery point, never in the middle of a flush; one silent for 5
  // seconds from its connect is closed; keys that wait go to the keyboard
  // buffer as it has room.
  int64_t NextDue() const override {
    if (fd < 0) return kNever;
    if (broken || (KeysWaiting() && !bios::KeyBufferFull())) return 0;
    return spoken ? kNever : openedAt + kFirstMessageNs;
  }
  void Service(int64_t now) override {
    if (fd < 0) return;
    if (!broken && !spoken && now >= openedAt + kFirstMessageNs) broken = true;
    if (!broken && KeysWaiting()) TakeKeys();
    if (broken) Close();
  }

  // --- host::Watcher: keys and hang-ups, unless keys of this monitor's
  // still wait for the keyboard buffer (the rest wait in the socket); room
  // to write while a screen waits for it.
  void Watch(host::WaitSet& set) override {
    short events = (KeysWaiting() ? 0 : POLLIN) | (blocked ? POLLOUT : 0);
    if (events) set.Add(fd, events);
  }
  void Ready(int64_t now) override {
    if (fd < 0) return;
    if (!broken && !KeysWaiting()) Receive();
    if (!broken && blocked) {
      blocked = false;
      SendScreen();
    }
    if (broken) Close();
  }

  void Shutdown() override { Close(); }

  // The present screen, whole; a full socket leaves it for later.
  void SendScreen() {
    if (fd < 0 || broken || blocked) return;
    ssize_t n = send(fd, server.frame, sizeof server.frame, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(sizeof server.frame)) {
      sent = server.version;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      blocked = true;
    } else if (!(n < 0 && errno == EINTR)) {
      broken = true;
    }
  }

  void SendText(uint8_t kind, const std::string& text) {
    std::string message(1, static_cast<char>(kind));
    message += text;
    if (send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) broken = true;
  }

  void Close() {
    if (fd < 0) return;
    close(fd);
    fd = -1;
    Detach(this);
    host::Remove(this);
    if (attached) sessionlog::Event("monitor detach " + std::to_string(uid));
    attached = false;
  }

 private:
  void Receive() {
    uint8_t message[512];
    // A monitor that floods its socket gets a share of the session's time,
    // not all of it: the rest is read at the next wait.
    for (int taken = 0; taken < kMessagesPerWait; ++taken) {
      ssize_t n = recv(fd, message, sizeof message, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        broken = true;  // the monitor has gone
        return;
      }
      Take(message, static_cast<size_t>(n));
      if (broken) return;
    }
  }

  bool KeysWaiting() const { return keysTaken < keys.size(); }

  void TakeKeys() {
    while (KeysWaiting() && bios::PushMonitorKey(keys[keysTaken])) ++keysTaken;
    if (!KeysWaiting()) {
      keys.clear();
      keysTaken = 0;
    }
  }

  void Take(const uint8_t* message, size_t n) {
    spoken = true;
    switch (message[0]) {
      case kAttach:
        if (attached) return;
        attached = true;
        sessionlog::Event("monitor attach " + std::to_string(uid));
        BuildFrame();
        sent = server.version - 1;
        SendScreen();
        return;
      case kQuery:
        SendText(kInfo, server.describe ? server.describe() : "");
        broken = true;
        return;
      case kKeys:
        // While a DOS line runs the child owns the keyboard.
        if (!attached || server.dosLine) return;
        for (size_t i = 1; i + 1 < n; i += 2) keys.push_back(static_cast<uint16_t>(message[i] | message[i + 1] << 8));
        TakeKeys();
        return;
    }
  }

  int fd = -1;
  uid_t uid = 0;
  int64_t openedAt = 0;
  bool spoken = false;  // its first message has come
  bool attached = false;
  bool blocked = false;
  bool broken = false;
  uint64_t sent = 0;
  // Keys of one message that the keyboard buffer had no room for yet; no
  // more is read from the socket meanwhile.
  std::vector<uint16_t> keys;
  size_t keysTaken = 0;
};

void BuildFrame() {
  uint8_t row, column;
  bios::GetCursorPosition(&row, &column);
  uint8_t next[kScreenBytes];
  next[0] = kScreen;
  next[1] = row;
  next[2] = column;
  next[3] = bios::CursorVisible() ? 1 : 0;
  const bios::Cell* cells = bios::VideoBuffer();
  uint8_t* out = next + kScreenHeader;
  for (int i = 0; i < bios::kRows * bios::kColumns; ++i) {
    *out++ = cells[i].ch;
    *out++ = cells[i].attr;
  }
  if (std::memcmp(next, server.frame, sizeof next) != 0) {
    std::memcpy(server.frame, next, sizeof next);
    ++server.version;
  }
}

// Screens go out only while someone is attached, at most every 20 ms.
void SendScreens(int64_t now, bool force) {
  bool anyone = false;
  for (Connection* c : server.connections)
    if (c->Watching()) anyone = true;
  if (!anyone) return;
  if (!force && now - server.lastBuilt < kScreenIntervalNs) {
    server.recheck = true;
    return;
  }
  server.lastBuilt = now;
  server.recheck = false;
  BuildFrame();
  for (Connection* c : server.connections)
    if (c->Behind()) c->SendScreen();
}

// Why a connection is not served, or "".
std::string Refusal(int fd, uid_t peer) {
  if (peer != geteuid() && peer != 0) return "user " + std::to_string(peer) + " may not watch this session";
  int unspoken = 0;
  for (Connection* c : server.connections)
    if (c->Unspoken()) ++unspoken;
  if (unspoken >= kUnspokenAtMost) return "too many monitors are connecting at once";
  // Descriptors are handed out lowest first, so the new one's number tells
  // how many the session holds.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(fd) + kReserveDescriptors >= limit.rlim_cur)
    return "too many monitors are watching this session";
  return "";
}

// The refusal goes out at once and the connection is closed: the peer can
// read why, and the session never waits for it. What the peer sent already
// is read first, so the close does not reset the connection over it.
void Refuse(int fd, const std::string& why) {
  uint8_t discard[512];
  for (int i = 0; i < 4 && recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0; ++i) {
  }
  std::string message(1, static_cast<char>(kRefused));
  message += why;
  [[maybe_unused]] ssize_t n = send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  close(fd);
}

void Accept(int64_t now) {
  for (;;) {
    int fd = accept4(server.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        server.acceptRestsUntil = now + kAcceptRestNs;
      return;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
      close(fd);
      continue;
    }
    std::string why = Refusal(fd, peer.uid);
    if (!why.empty()) {
      Refuse(fd, why);
      continue;
    }
    int buffer = kSendBuffer;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    Connection* slot = nullptr;
    for (Connection* c : server.connections)
      if (!c->Live()) slot = c;
    if (!slot) {
      slot = new Connection();
      server.connections.push_back(slot);
    }
    slot->Open(fd, peer.uid, now);
  }
}

class Listener final : public Device, public host::Watcher {
 public:
  // --- Device: a change that came within 20 ms of the last screen goes
  // out when they are over, even if the session sleeps meanwhile.
  // A listener that rests is watched again when the rest is over.
  int64_t NextDue() const override {
    int64_t due = server.recheck ? server.lastBuilt + kScreenIntervalNs : kNever;
    return server.acceptRestsUntil ? std::min(due, server.acceptRestsUntil) : due;
  }
  void Service(int64_t now) override {
    if (server.acceptRestsUntil && now >= server.acceptRestsUntil) server.acceptRestsUntil = 0;
    if (server.listenFd >= 0 && server.recheck) SendScreens(now, false);
  }

  // --- host::Watcher
  void Watch(host::WaitSet& set) override {
    if (!server.acceptRestsUntil) set.Add(server.listenFd, POLLIN);
  }
  void Ready(int64_t now) override {
    if (server.listenFd >= 0 && !server.acceptRestsUntil) Accept(now);
  }
  // Before every wait and at every tick: the monitors see what the local
  // screen would show.
  void Flush() override {
    if (server.listenFd >= 0) SendScreens(Now(), false);
  }
};
Listener listener;

// At the end, before the log's end entry: every monitor's detach is logged
// first, and each sees the session gone.
void RemoveSocket() {
  if (server.listenFd < 0) return;
  for (Connection* c : server.connections) c->Close();
  unlink(server.socketPath.c_str());
  close(server.listenFd);
  server.listenFd = -1;
}

}  // namespace

std::string Serve(const std::string& dir, int node, Describe describe, const std::string& through) {
  // Monitors connect by the directory's own path, so that must fit; the
  // session itself goes through the open directory when it has one.
  std::string path = rundir::SocketPath(dir, node);
  if (!rundir::FitsSocketAddress(path)) return path + " is too long for a socket address";
  const std::string& used = through.empty() ? dir : through;
  std::string lockPath = rundir::LockPath(dir, node);
  int lock = open(rundir::LockPath(used, node).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (lock < 0) return Errno(lockPath);
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    std::string why = errno == EWOULDBLOCK ? "node " + std::to_string(node) + " is served by another session"
                                           : Errno(lockPath);
    close(lock);
    return why;
  }
  // The lock is ours, so a socket there is a killed session's.
  std::string usedPath = rundir::SocketPath(used, node);
  unlink(usedPath.c_str());
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    close(lock);
    return Errno("socket");
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (!rundir::FitsSocketAddress(usedPath)) usedPath = path;
  std::memcpy(address.sun_path, usedPath.c_str(), usedPath.size() + 1);
  // The socket is made 0600 from the start; one thread, so the mask is
  // nobody else's meanwhile.
  mode_t mask = umask(0177);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  umask(mask);
  if (bound != 0 || listen(fd, 8) != 0) {
    std::string why = Errno(path);
    close(fd);
    close(lock);
    return why;
  }
  server.listenFd = fd;
  server.lockFd = lock;
  server.socketPath = usedPath;
  server.describe = describe;
  if (!server.removalRegistered) {
    AtExit(RemoveSocket);
    server.removalRegistered = true;
  }
  console::KeepVideoBuffer();
  Attach(&listener);
  host::Add(&listener);
  return "";
}

bool Serving() { return server.listenFd >= 0; }

int Watchers() {
  int n = 0;
  for (Connection* c : server.connections)
    if (c->Watching()) ++n;
  return n;
}

void ShowDosLine(const char* command) {
  server.dosLine = command != nullptr;
  if (server.listenFd >= 0) SendScreens(Now(), true);
}

void ResetServer() {
  for (Connection* c : server.connections) c->Close();
  RemoveSocket();
  if (server.lockFd >= 0) close(server.lockFd);
  Detach(&listener);
  host::Remove(&listener);
  std::vector<Connection*> keep;
  keep.swap(server.connections);
  server = ServerState();
  server.connections.swap(keep);
}

}  // namespace pc::monitor
