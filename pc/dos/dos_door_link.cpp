// The emulator's null-modem port reaches VYX on a listener of 127.0.0.1
// that exists for one run. Anything on the host can connect to it, so only
// the connection that presents the run's token (written where only the
// door's user can read it) is kept; the listener is closed at once after
// it, and the launcher inside starts the program only on VYX's ACK. The
// relay then carries bytes between that connection and the caller's line
// through the line itself, so the program gets and sends raw bytes while
// the caller gets them in the line's coding (TELNET, UTF-8) at its pace.
#include "pc/dos/dos_door_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/bios/bios.h"
#include "pc/local/local_console.h"
#include "pc/local/internal.h"
#include "pc/machine/line.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

constexpr size_t kChunk = 1024;         // a third of a line's buffer: any coding fits
constexpr int kChunksPerPump = 16;      // then the others get their turn
constexpr size_t kMostPending = 8;      // connections waiting to show a token
constexpr int64_t kTokenWaitNs = 10 * 1000000000LL;
constexpr int64_t kHangupLookNs = 1000000000LL;
constexpr int64_t kRefreshNs = 20000000;
// Bytes that follow others within this time are taken together this long
// after them: a program writing flat out is read in batches of a few
// hundred bytes instead of the emulator's every small send (about 140 bytes
// every 12 ms at 115200 bit/s), while a lone echo goes out at once.
constexpr int64_t kBatchNs = 40000000;
constexpr char kAck = 0x06;

}  // namespace

DoorLink::DoorLink(Line* line, bool show) : line_(line), show_(show) {
  host::Add(this);
  host::Add(&callerSide_);
}

DoorLink::~DoorLink() {
  host::Remove(&callerSide_);
  host::Remove(this);
  CloseLink();
}

bool DoorLink::Listen(const std::string& token) {
  token_ = token + "\r";
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) return false;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = 0;
  socklen_t size = sizeof at;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener_, 4) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    int e = errno;
    CloseListener();
    errno = e;
    return false;
  }
  port_ = ntohs(at.sin_port);
  return true;
}

void DoorLink::CloseListener() {
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  for (Pending& p : pending_) close(p.fd);
  pending_.clear();
}

void DoorLink::CloseLink() {
  CloseListener();
  if (link_ >= 0) close(link_);
  link_ = -1;
  toProgram_.clear();
}

void DoorLink::Watch(host::WaitSet& set) {
  set.Add(listener_, POLLIN);
  for (const Pending& p : pending_) set.Add(p.fd, POLLIN);
  if (link_ >= 0) {
    short events = toProgram_.empty() ? 0 : POLLOUT;
    if (!held_ && batchAt_ == kNever) events |= POLLIN;
    if (events) set.Add(link_, events);
  }
}

int64_t DoorLink::Deadline() const {
  int64_t due = kNever;
  for (const Pending& p : pending_) due = std::min(due, p.until);
  // A flood shows itself at the pumps it brings; a last piece a little later.
  if (shown_) due = std::min(due, nextRefresh_ + kRefreshNs);
  if (link_ >= 0 && !held_) due = std::min(due, batchAt_);
  return due;
}

void DoorLink::WatchCaller(host::WaitSet& set) {
  if (!line_) return;
  if (link_ >= 0 && toProgram_.size() < kChunk) set.Add(line_->InputFd(), POLLIN);
  set.Add(line_->OutputFd(), POLLOUT);
}

int64_t DoorLink::CallerDeadline() const {
  if (!line_) return kNever;
  int64_t due = callerGone_ ? kNever : nextHangupLook_;
  if (link_ >= 0 && toProgram_.size() < kChunk) {
    int64_t input = line_->InputDue();
    if (input != kNever) due = std::min(due, std::max(input, Now()));
  }
  return due;
}

void DoorLink::Pump() {
  bool linkReady = linkReady_, callerReady = callerReady_;
  linkReady_ = callerReady_ = false;
  if (listener_ >= 0 || !pending_.empty()) {
    Accept();
    CheckPending();
  }
  int64_t now = Now();
  if (line_ && line_->OutputWaiting()) line_->Flush(now);
  if (link_ >= 0) {
    bool batchDue = batchAt_ != kNever && now >= batchAt_;
    if ((linkReady && batchAt_ == kNever) || batchDue || (held_ && !(line_ && line_->OutputWaiting())))
      FromProgram();
    if (!line_ || callerReady || line_->InputDue() <= now) FromCaller();
    if (!toProgram_.empty()) ToProgram();
  }
  bool flushAll = false;
  if (line_) {
    if (!callerGone_ && (line_->Ended() || (now >= nextHangupLook_ && line_->HungUp()))) callerGone_ = true;
    if (now >= nextHangupLook_) {
      nextHangupLook_ = now + kHangupLookNs;
      flushAll = true;  // a monitor that came meanwhile gets its screen
    }
  }
  if (shown_ && now >= nextRefresh_) {
    console::Flush();
    if (console::Screen* screen = console::InstalledScreen()) screen->Refresh(false);
    shown_ = false;
    nextRefresh_ = now + kRefreshNs;
    flushAll = true;
  }
  // The monitors see what the local screen shows; at the local console the
  // halts between pumps do this already.
  if (flushAll && line_) host::FlushAll();
}

void DoorLink::Accept() {
  if (listener_ < 0) return;
  for (;;) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (pending_.size() >= kMostPending) {
      close(fd);
      continue;
    }
    pending_.push_back({fd, "", Now() + kTokenWaitNs});
  }
}

// Only as many bytes as the token still lacks are read, so nothing of the
// program's own is ever taken for it.
void DoorLink::CheckPending() {
  for (size_t i = 0; i < pending_.size();) {
    Pending& p = pending_[i];
    bool drop = false;
    for (;;) {
      char buffer[64];
      size_t want = token_.size() - p.got.size();
      ssize_t n = recv(p.fd, buffer, std::min(want, sizeof buffer), MSG_DONTWAIT);
      if (n > 0) {
        p.got.append(buffer, static_cast<size_t>(n));
        if (token_.compare(0, p.got.size(), p.got) != 0) drop = true;
        if (drop || p.got.size() == token_.size()) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) drop = true;
      break;
    }
    if (!drop && p.got.size() == token_.size()) {
      Keep(i);
      return;
    }
    if (drop || Now() >= p.until) {
      close(p.fd);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

void DoorLink::Keep(size_t index) {
  link_ = pending_[index].fd;
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
  CloseListener();
  linked_ = true;
  int on = 1;
  setsockopt(link_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A fresh connection's send buffer is empty: the one byte always fits.
  [[maybe_unused]] ssize_t n = send(link_, &kAck, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

void DoorLink::Show(const char* bytes, size_t count) {
  console::Write(bytes, count);
  shown_ = true;
}

// A chunk is taken only while the line has handed everything before it to
// the host: the program is held back at the caller's pace, and nothing is
// ever lost in a full buffer.
void DoorLink::FromProgram() {
  held_ = false;
  batchAt_ = kNever;
  for (int round = 0; round < kChunksPerPump && link_ >= 0; ++round) {
    if (line_ && line_->OutputWaiting()) {
      held_ = true;
      return;
    }
    char buffer[kChunk];
    ssize_t n = recv(link_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      if (line_) {
        for (ssize_t i = 0; i < n; ++i) line_->Put(static_cast<uint8_t>(buffer[i]));
        line_->Flush(Now());
      }
      if (show_ || !line_) Show(buffer, static_cast<size_t>(n));
      if (static_cast<size_t>(n) < sizeof buffer) {
        int64_t now = Now();
        if (now - lastRead_ < kBatchNs) batchAt_ = now + kBatchNs;
        lastRead_ = now;
        return;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // The program dropped DTR (or the emulator ended): its link is over,
    // the caller stays.
    close(link_);
    link_ = -1;
    toProgram_.clear();
  }
}

void DoorLink::FromCaller() {
  if (!line_) {
    // At the local console the keys are the program's input.
    while (toProgram_.size() < kChunk && bios::KeyReady()) {
      uint8_t ch = static_cast<uint8_t>(bios::ReadKey() & 0xFF);
      if (ch) toProgram_ += static_cast<char>(ch);
    }
    return;
  }
  while (toProgram_.size() < kChunk) {
    uint8_t byte;
    Line::Take got = line_->TakeByte(&byte, Now());
    if (got == Line::Take::Byte) {
      toProgram_ += static_cast<char>(byte);
      continue;
    }
    if (got == Line::Take::Ended) callerGone_ = true;
    return;
  }
}

void DoorLink::ToProgram() {
  while (link_ >= 0 && !toProgram_.empty()) {
    ssize_t n = send(link_, toProgram_.data(), toProgram_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      toProgram_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    close(link_);
    link_ = -1;
    toProgram_.clear();
  }
}

void DoorLink::Finish(int64_t deadline) {
  CloseListener();
  for (;;) {
    Pump();
    bool waiting = line_ && line_->OutputWaiting();
    if ((link_ < 0 && !waiting) || callerGone_ || Now() >= deadline) break;
    host::Wait(std::min(deadline, Now() + kRefreshNs));
  }
  if (link_ >= 0) close(link_);
  link_ = -1;
  console::Flush();
  if (console::Screen* screen = console::InstalledScreen()) screen->Refresh(false);
}

}  // namespace pc
