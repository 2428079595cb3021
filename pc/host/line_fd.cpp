// Lines on host descriptors: a connected socket, a terminal or a pipe, with
// the output buffer, CTS from its fill, hang-up and frozen-peer detection.
//
// The line never changes flags on a description it shares with the BBS:
// sockets are read and written with MSG_DONTWAIT, and terminals and pipes are
// opened again (/proc/self/fd) for a non-blocking description of our own.
// Input is read one byte at a time when the UART asks for one, so nothing is
// read ahead of the UART: what the UART does not take stays in the host.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "pc/host/host_lines.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/internal.h"
#include "pc/machine/uart.h"

namespace pc {
namespace {

constexpr size_t kBufferSize = 4096;
constexpr size_t kCtsOffAbove = kBufferSize * 3 / 4;
constexpr size_t kCtsOnBelow = kBufferSize / 4;
constexpr int64_t kFrozenNs = 60 * 1000000000LL;
constexpr int64_t kModemLookNs = 1000000000LL;
constexpr int kRawPerTake = 64;  // TELNET commands read in one take, at most
constexpr int64_t kFinalDrainNs = 10 * 1000000000LL;
// After a hang-up, the UART drops carrier once it has taken what came before.
constexpr int64_t kHangupCarrierNs = 1000000000LL;
constexpr int64_t kDrainWaitNs = 100000000;  // a look at the clock at least this often

enum class Kind { Socket, Terminal, Pipe };

// The output buffer: a fixed array, filled a byte at a time by the UART and
// handed to the host from its start. What goes in is checked against its
// size by the one who adds.
class WireBuffer {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return bytes_; }
  void push_back(char c) { bytes_[size_++] = c; }
  void append(const char* bytes, size_t count) {
    memcpy(bytes_ + size_, bytes, count);
    size_ += count;
  }
  // The first count bytes went to the host.
  void DropFront(size_t count) {
    memmove(bytes_, bytes_ + count, size_ - count);
    size_ -= count;
  }
  void clear() { size_ = 0; }

 private:
  char bytes_[kBufferSize];
  size_t size_ = 0;
};

class FdLine;
struct FdLinesState {
  std::vector<FdLine*> onControllingTerminal;  // SIGHUP is their lost carrier
  TerminalHangupRoutine hangup = nullptr;
};
FdLinesState fdLines;

// A non-blocking description of our own for a terminal or a pipe.
int OwnDescription(int fd, int access) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) return dup(fd);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  int own = open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0) return own;
  // No /proc: share the description after all.
  own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own >= 0) fcntl(own, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
  return own;
}

class FdLine final : public Line {
 public:
  explicit FdLine(LineOptions options) : codec_(options), eraseIsBackspace_(options.eraseIsBackspace) {}

  ~FdLine() override {
    Shutdown();
    std::erase(fdLines.onControllingTerminal, this);
    FreeTerminal(term_);
    for (int fd : {in_, out_ == in_ ? -1 : out_, childFd_})
      if (fd >= 0) close(fd);
  }

  bool Adopt(int in, int out, bool allowPipe, std::string* error) {
    Kind inKind, outKind;
    if (!Classify(in, allowPipe, &inKind, error) || !Classify(out, allowPipe, &outKind, error))
      return false;
    split_ = in != out;
    childFd_ = in == out ? in : -1;
    if (inKind == Kind::Socket) {
      in_ = in;
    } else {
      in_ = OwnDescription(in, in == out ? O_RDWR : O_RDONLY);
    }
    if (in == out) {
      out_ = inKind == Kind::Socket ? in : in_;
    } else if (outKind == Kind::Socket) {
      out_ = out;
    } else {
      out_ = OwnDescription(out, O_WRONLY);
    }
    if (in_ < 0 || out_ < 0) {
      *error = std::string("cannot use the descriptor: ") + strerror(errno);
      return false;
    }
    outSocket_ = outKind == Kind::Socket;
    inSocket_ = inKind == Kind::Socket;
    if (in != out) {  // the originals are no longer needed
      if (in != in_) close(in);
      if (out != out_) close(out);
    } else if (in_ == in) {
      childFd_ = -1;  // a socket: the one descriptor serves the child too
    }
    if (inKind == Kind::Terminal || outKind == Kind::Terminal) {
      int tty = inKind == Kind::Terminal ? in_ : out_;
      term_ = TakeTerminal(tty);
      bool dtr, rts;
      modem_ = TerminalModemLines(term_, &deviceStatus_, &dtr, &rts);
      if (IsControllingTerminal(tty)) {
        fdLines.onControllingTerminal.push_back(this);
        OnHangup(HangupControllingTerminal);
      }
      if (eraseIsBackspace_ && inKind == Kind::Terminal) erase_ = TerminalErase(term_);
    }
    connected_ = true;
    return true;
  }

  // --- Line
  void Start() override {
    if (started_) return;
    started_ = true;
    std::string offers;
    codec_.Offer(&offers);
    Queue(offers.data(), offers.size());
  }

  Take TakeByte(uint8_t* byte, int64_t now) override {
    if (!connected_) return Take::None;
    if (TakePending(byte)) return Take::Byte;
    if (inputDone_) return Take::Ended;
    if (now < pacedUntil_) return Take::None;
    for (int i = 0; i < kRawPerTake; ++i) {
      uint8_t raw;
      ssize_t n = inSocket_ ? recv(in_, &raw, 1, MSG_DONTWAIT) : read(in_, &raw, 1);
      if (n == 1) {
        answers_.clear();
        codec_.Decode(EraseAsBackspace(raw), &pending_, &answers_);
        if (!answers_.empty()) Queue(answers_.data(), answers_.size());
        // TELNET commands take line time too, as on a real line: a caller
        // who floods them is read no faster than a modem would bring them.
        pacedUntil_ = now + i * uart::kCharNs;
        if (TakePending(byte)) return Take::Byte;
        pacedUntil_ += uart::kCharNs;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!ended_) return Take::None;
      }
      // End of file: the caller sends no more, but may still read (a
      // half-close), so what waits for it still goes; carrier drops when
      // the UART has seen this end. A reset or an error: the caller is gone.
      inputDone_ = true;
      inputEndedAt_ = now;
      if (n != 0) End();
      return Take::Ended;
    }
    return Take::None;
  }

  int64_t InputDue() const override {
    if (!connected_) return kNever;
    if (pacedUntil_ > Now() && !inputDone_) return pacedUntil_;
    // Whether more waits at the host after a byte is the host wait's to
    // tell: guessing that it does costs a wake-up a key.
    if (pendingPos_ < pending_.size() || ended_ || inputDone_) return 0;
    // The manual clock never polls host descriptors; look here instead.
    if (internal::ManualClock()) {
      pollfd p{in_, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) return 0;
    }
    return kNever;
  }

  // Not watched while paced: the descriptor stays readable meanwhile.
  int InputFd() const override {
    return connected_ && !inputDone_ && pacedUntil_ <= Now() ? in_ : -1;
  }

  void Put(uint8_t byte) override {
    if (!connected_ || Ended()) return;
    // A byte that goes out as itself into a buffer far from full: what
    // Queue would do, without its checks (CTS cannot change here).
    if (codec_.Plain(byte) && wire_.size() < kCtsOffAbove) {
      wire_.push_back(static_cast<char>(byte));
      return;
    }
    char encoded[LineCodec::kMaxEncoded];
    size_t n = codec_.Encode(byte, encoded);
    Queue(encoded, n);
  }

  void Flush(int64_t now) override {
    if (modem_) {
      bool dtr, rts;
      TerminalModemLines(term_, &deviceStatus_, &dtr, &rts);
    }
    if (!connected_ || ended_ || wire_.empty()) return;
    bool progress = false;
    while (!wire_.empty()) {
      ssize_t n = outSocket_ ? send(out_, wire_.data(), wire_.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                             : write(out_, wire_.data(), wire_.size());
      if (n > 0) {
        wire_.DropFront(static_cast<size_t>(n));
        progress = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      End();  // EPIPE, ECONNRESET, EIO: a lost carrier
      return;
    }
    if (wire_.empty())
      stallSince_ = kNever;
    else if (progress || stallSince_ == kNever)
      stallSince_ = now;
    UpdateCts();
  }

  bool OutputWaiting() const override { return connected_ && !ended_ && !wire_.empty(); }
  int OutputFd() const override { return OutputWaiting() ? out_ : -1; }

  uint8_t ModemStatus() const override {
    if (!connected_) return kLineDsr | kLineCts;
    if (modem_) return (deviceStatus_ & ~kLineCts) | (cts_ && (deviceStatus_ & kLineCts) ? kLineCts : 0);
    // Carrier stays on after the end: the UART drops it once it has taken
    // the last byte.
    return kLineDcd | kLineDsr | (cts_ ? kLineCts : 0);
  }

  void SetModemControl(bool dtr, bool rts) override {
    if (modem_) SetTerminalModemControl(term_, dtr, rts);
  }

  void InitialModemControl(bool* dtr, bool* rts) const override {
    uint8_t status;
    if (!modem_ || !TerminalModemLines(term_, &status, dtr, rts)) *dtr = *rts = true;
  }

  // After the end of input, carrier drops once the UART's hold is over;
  // what is sent from then on is lost, as after any lost carrier.
  bool Ended() const override {
    return ended_ || (inputEndedAt_ != kNever && Now() >= inputEndedAt_ + uart::kCarrierHoldNs);
  }

  bool HungUp() override {
    if (!connected_ || ended_ || inputDone_) return true;
    if (modem_) {
      uint8_t status;
      bool dtr, rts;
      if (TerminalModemLines(term_, &status, &dtr, &rts)) return !(status & kLineDcd);
    }
    // A closed or reset connection, a half-close (the end of the caller's
    // input, after which carrier drops anyway), a terminal whose other side
    // has gone.
    pollfd p{in_, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    return p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL);
  }

  // A device's modem lines give no event on the descriptor: they are looked
  // at once a second, so a wait that sleeps still sees a carrier drop within
  // a second.
  int64_t NextDue() const override {
    int64_t due = stallSince_ == kNever ? kNever : stallSince_ + kFrozenNs;
    return modem_ ? std::min(due, modemLookAt_) : due;
  }

  void Service(int64_t now) override {
    if (modem_ && now >= modemLookAt_) {
      bool dtr, rts;
      TerminalModemLines(term_, &deviceStatus_, &dtr, &rts);
      modemLookAt_ = now + kModemLookNs;
    }
    if (hungUp_ && !ended_) {
      End();
      return;
    }
    if (stallSince_ != kNever && now >= stallSince_ + kFrozenNs) {
      Flush(now);
      if (stallSince_ != kNever && now >= stallSince_ + kFrozenNs) {
        // A peer that takes nothing for a minute is gone; what it may still
        // send is not waited for.
        End();
        inputDone_ = true;
        pending_.clear();
        pendingPos_ = 0;
      }
    }
  }

  void Shutdown() override {
    if (shutDown_) return;
    shutDown_ = true;
    FinalDrain();
    RestoreTerminal(term_);
  }

  // A pair of pipes cannot be handed on as one descriptor.
  int ChildFd() override { return split_ ? -1 : childFd_ >= 0 ? childFd_ : in_; }

 private:
  static bool Classify(int fd, bool allowPipe, Kind* kind, std::string* error) {
    struct stat s{};
    if (fstat(fd, &s) != 0) {
      *error = "descriptor " + std::to_string(fd) + " is not open";
      return false;
    }
    if (S_ISSOCK(s.st_mode)) {
      *kind = Kind::Socket;
    } else if (isatty(fd)) {
      *kind = Kind::Terminal;
    } else if (allowPipe && S_ISFIFO(s.st_mode)) {
      *kind = Kind::Pipe;
    } else {
      *error = "descriptor " + std::to_string(fd) + " is not a socket or a terminal";
      return false;
    }
    return true;
  }

  // A hang-up of the terminal that a line is on is that caller's lost
  // carrier, wherever the door is.
  static void HangupControllingTerminal() {
    for (FdLine* line : fdLines.onControllingTerminal) line->hungUp_ = true;
    if (!fdLines.onControllingTerminal.empty() && fdLines.hangup) fdLines.hangup(kHangupCarrierNs);
  }

  bool TakePending(uint8_t* byte) {
    if (pendingPos_ >= pending_.size()) return false;
    *byte = static_cast<uint8_t>(pending_[pendingPos_++]);
    if (pendingPos_ == pending_.size()) {
      pending_.clear();
      pendingPos_ = 0;
    }
    return true;
  }

  // The caller's Backspace key sends the terminal's erase character (DEL on
  // most): the line editor knows Backspace only as 8.
  uint8_t EraseAsBackspace(uint8_t raw) const { return erase_ >= 0 && raw == erase_ ? 8 : raw; }

  // Everything for the wire goes through the buffer's limit, the door's
  // answers to TELNET commands included; what does not fit is lost whole,
  // never cut (half a TELNET command would garble what follows).
  void Queue(const char* bytes, size_t count) {
    if (!connected_ || ended_ || count == 0) return;
    if (wire_.size() + count > kBufferSize) {
      Flush(Now());
      if (ended_ || wire_.size() + count > kBufferSize) return;
    }
    wire_.append(bytes, count);
    // A buffer about to hold the sender back is handed to the host first:
    // CTS drops only for a peer that really takes nothing.
    if (wire_.size() > kCtsOffAbove) Flush(RecentNow());
    UpdateCts();
  }

  void UpdateCts() {
    if (wire_.size() > kCtsOffAbove) cts_ = false;
    if (wire_.size() < kCtsOnBelow) cts_ = true;
  }

  void End() {
    ended_ = true;
    wire_.clear();
    stallSince_ = kNever;
    cts_ = true;
  }

  // What is still buffered at the end gets a bounded wait for the host: cut
  // short when the process ends on a signal, none on the manual clock.
  void FinalDrain() {
    if (!connected_ || ended_ || wire_.empty()) return;
    int64_t limit = internal::HostNow() + kFinalDrainNs;
    if (Terminating()) limit = std::min(limit, internal::HostNow() + std::max<int64_t>(0, TerminateDeadline() - Now()));
    while (!wire_.empty() && !ended_) {
      Flush(Now());
      if (wire_.empty() || ended_ || internal::ManualClock()) break;
      int64_t left = limit - internal::HostNow();
      if (left <= 0) break;
      host::ScopedWatch watch(out_, POLLOUT);
      host::Wait(Now() + std::min<int64_t>(left + 1000000, kDrainWaitNs), &watch);
    }
  }

  LineCodec codec_;
  bool eraseIsBackspace_ = false;
  int erase_ = -1;  // the terminal's erase character, or -1
  int in_ = -1;
  int out_ = -1;
  int childFd_ = -1;  // the description a child gets (blocking, as found)
  bool split_ = false;
  bool inSocket_ = false;
  bool outSocket_ = false;
  TerminalState* term_ = nullptr;
  bool modem_ = false;
  uint8_t deviceStatus_ = 0;

  bool connected_ = false;
  bool started_ = false;
  bool shutDown_ = false;
  bool ended_ = false;      // the caller is gone
  bool inputDone_ = false;  // nothing more will be read
  int64_t inputEndedAt_ = kNever;  // when the end of input was read
  int64_t pacedUntil_ = 0;  // the line time of the TELNET commands read
  bool hungUp_ = false;     // SIGHUP of the controlling terminal
  bool cts_ = true;
  int64_t stallSince_ = kNever;
  int64_t modemLookAt_ = 0;  // next look at a device's modem lines

  std::string pending_;  // decoded input not yet taken (a byte or so)
  size_t pendingPos_ = 0;
  WireBuffer wire_;      // output as it goes on the wire
  std::string answers_;  // TELNET answers to one caller byte
};

}  // namespace

std::unique_ptr<Line> MakeFdLine(int in, int out, LineOptions options, std::string* error,
                                 bool allowPipe) {
  auto line = std::make_unique<FdLine>(options);
  if (!line->Adopt(in, out, allowPipe, error)) return nullptr;
  return line;
}

void OnTerminalHangup(TerminalHangupRoutine routine) { fdLines.hangup = routine; }

}  // namespace pc
