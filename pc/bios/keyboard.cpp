// The BIOS keyboard buffer and what fills it: the console terminal (its
// escape sequences decoded), piped standard input, or a test's queued keys.
// The buffer is a device beside the CPU with its key source's descriptor in
// the one host wait, so Halt() wakes for a key.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/bios/internal.h"
#include "pc/bios/key_decoder.h"
#include "pc/host/terminal_modes.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/machine.h"

namespace pc::bios {
namespace {

// A BIOS buffer holds 15 keys; the source is not read while that many
// wait, so a pipe or a fast typist is held back rather than lost.
constexpr size_t kBufferKeys = 15;
constexpr int kStdin = 0;

enum class Source { None, Pending, Pipe, Terminal };

// A monitor's keys carry this bit in the buffer, so a chat can tell whose
// F10 began it.
constexpr uint32_t kFromMonitor = 0x10000;

struct TimedKey {
  int64_t at;
  uint16_t code;
};

class Keyboard : public Device, public host::Watcher {
 public:
  int64_t NextDue() const override {
    if (source == Source::Pending) return 0;
    int64_t due = decoder.Deadline();
    if (!timed.empty()) due = std::min(due, timed.front().at);
    return due;
  }

  void Service(int64_t now) override {
    if (source == Source::Pending) Start();
    while (!timed.empty() && timed.front().at <= now) {
      buffer.push_back(timed.front().code);
      timed.pop_front();
    }
    if (Reading()) ReadSource(now);
    std::vector<uint16_t> keys;
    decoder.Expire(now, keys);
    buffer.insert(buffer.end(), keys.begin(), keys.end());
  }

  void Watch(host::WaitSet& set) override {
    if (Reading()) set.Add(fd, POLLIN);
  }
  void Ready(int64_t now) override { Service(now); }

  void Shutdown() override {
    if (source == Source::Terminal) terminal::RestoreModes();
  }

  // Standard input is looked at only once the whole machine is built, since
  // a caller's line on standard input is moved away from it first.
  void Start() {
    source = Source::None;
    fd = kStdin;
    if (isatty(fd)) {
      source = terminal::SetKeyMode(fd) ? Source::Terminal : Source::None;
    } else if (fcntl_ok(fd)) {
      source = Source::Pipe;
    }
  }

  bool Reading() const {
    return (source == Source::Pipe || source == Source::Terminal) && !ended && !lent &&
           buffer.size() < kBufferKeys;
  }

  void ReadSource(int64_t now) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    uint8_t bytes[64];
    ssize_t n = read(fd, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      ended = true;  // the keyboard simply has nothing more
      return;
    }
    if (source == Source::Pipe) {
      for (ssize_t i = 0; i < n; ++i) PipeByte(bytes[i]);
      return;
    }
    std::vector<uint16_t> keys;
    for (ssize_t i = 0; i < n; ++i) decoder.Feed(bytes[i], now, keys);
    buffer.insert(buffer.end(), keys.begin(), keys.end());
  }

  // Piped keys are ASCII; LF, CR and CR LF are each one Enter.
  void PipeByte(uint8_t b) {
    bool lfAfterCr = b == '\n' && afterCr;
    afterCr = b == '\r';
    if (lfAfterCr) return;
    buffer.push_back(AsciiKey(b));
  }

  static bool fcntl_ok(int d) {
    pollfd p{d, 0, 0};
    return poll(&p, 1, 0) >= 0 && !(p.revents & POLLNVAL);
  }

  std::deque<uint32_t> buffer;
  std::deque<TimedKey> timed;
  Source source = Source::None;
  int fd = -1;
  bool ended = false;
  bool afterCr = false;
  bool lastFromMonitor = false;
  bool lent = false;  // a child program reads the console meanwhile
  KeyDecoder decoder;
};

Keyboard keyboard;

}  // namespace

bool KeyReady() {
  Deliver();
  return !keyboard.buffer.empty();
}

uint16_t ReadKey() {
  while (!KeyReady()) Halt();
  uint32_t key = keyboard.buffer.front();
  keyboard.buffer.pop_front();
  keyboard.lastFromMonitor = (key & kFromMonitor) != 0;
  return static_cast<uint16_t>(key);
}

void PushKey(uint16_t code) { keyboard.buffer.push_back(code); }

// A full buffer takes no key: the monitor's keys wait in its connection, as
// the terminal's wait in the terminal, so a flood never grows the buffer
// and a paste loses nothing.
bool PushMonitorKey(uint16_t code) {
  if (KeyBufferFull()) return false;
  keyboard.buffer.push_back(code | kFromMonitor);
  return true;
}

bool KeyBufferFull() { return keyboard.buffer.size() >= kBufferKeys; }

bool LastKeyFromMonitor() { return keyboard.lastFromMonitor; }

bool LocalKeyboardPresent() {
  return (keyboard.source == Source::Terminal || keyboard.source == Source::Pipe ||
          keyboard.source == Source::Pending) && !keyboard.ended;
}

uint16_t AsciiKey(uint8_t ch) {
  if (ch == '\r' || ch == '\n') return kKeyEnter;
  if (ch == 8) return kKeyBackspace;
  if (ch == 27) return kKeyEsc;
  return ch;
}

void AttachKeyboardFromEnvironment() {
  keyboard.source = Source::Pending;
  Attach(&keyboard);
  host::Add(&keyboard);
}

void ResetKeyboard() {
  keyboard.Shutdown();
  keyboard.buffer.clear();
  keyboard.timed.clear();
  keyboard.source = Source::None;
  keyboard.fd = -1;
  keyboard.ended = false;
  keyboard.afterCr = false;
  keyboard.lastFromMonitor = false;
  keyboard.lent = false;
  keyboard.decoder = KeyDecoder();
  Attach(&keyboard);
  host::Add(&keyboard);
}

void PushKeyAt(uint16_t code, int64_t at) {
  auto& timed = keyboard.timed;
  auto it = std::upper_bound(timed.begin(), timed.end(), at, [](int64_t t, const TimedKey& k) { return t < k.at; });
  timed.insert(it, {at, code});
}

}  // namespace pc::bios

namespace pc::internal {
void LendKeyboard(bool lent) { pc::bios::keyboard.lent = lent; }
}  // namespace pc::internal
