// The carrier watchdog: a caller line that had carrier and has been without
// it for VYX_WATCHDOG seconds (120 unless set, 0 turns it off) ends the
// session, wherever it is. A node must never be held by a caller who is
// gone: a script that never waits for a key would otherwise run on for ever
// after the caller hung up, and a BBS behind a TELNET server that just closes
// the line never sends a signal. Two minutes leave a script that writes its
// log after the caller left the time to do it. A local session, or a line
// that never had carrier, is never ended by it.
//
// Also here: after a hang-up of a line's controlling terminal, the caller is
// taken as gone once the UART has dropped carrier (so the keys sent just
// before the hang-up are still read by a key wait), at the latest a second
// later.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "pc/com/internal.h"
#include "pc/host/host_lines.h"
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"
#include "pc/machine/standard_error.h"

namespace pc {
namespace {

constexpr int kPorts = 8;
constexpr int64_t kSecondNs = 1000000000LL;
constexpr int64_t kLookNs = kSecondNs;  // carrier is looked at once a second
constexpr int64_t kDefaultLimitNs = 120 * kSecondNs;
constexpr long kLongestLimitSeconds = 7 * 86400;

struct PortWatch {
  bool hadCarrier = false;
  int64_t offSince = kNever;
  bool fired = false;
};

struct WatchdogState {
  int64_t limit = kDefaultLimitNs;  // 0: off
  int64_t nextLook = 0;
  bool armed = false;               // a caller line is attached, or a hang-up waits
  int64_t hangupDeadline = kNever;  // a hang-up waiting for carrier to drop
  PortWatch ports[kPorts + 1];
};
WatchdogState watchdog;

// Standard error waits while descriptor 2 may still be the caller's.
void Warn(const std::string& text) { WriteStandardError(text.data(), text.size()); }

// True while some attached caller line still has carrier as its UART shows
// it (a line lent to a child: as its host side shows it).
bool AnyUartCarrier(int64_t now) {
  for (int com = 1; com <= kPorts; ++com)
    if (lines::CallerCarrier(com, now, false) == 1) return true;
  return false;
}

void ResetWatchdog() {
  int64_t limit = watchdog.limit;
  watchdog = WatchdogState();
  watchdog.limit = limit;
}

// A hang-up of the terminal that a caller line is on: the caller is gone
// once the UART shows the carrier dropped, at the latest after `within`.
void CallerGoneOnCarrierDrop(int64_t within) {
  watchdog.hangupDeadline = Now() + within;
  watchdog.armed = true;
  watchdog.nextLook = 0;
}

void WatchCarrier(int64_t now) {
  if (now < watchdog.nextLook) return;
  watchdog.nextLook = now + kLookNs;
  watchdog.armed = watchdog.hangupDeadline != kNever;
  if (watchdog.hangupDeadline != kNever && (now >= watchdog.hangupDeadline || !AnyUartCarrier(now))) {
    watchdog.hangupDeadline = kNever;
    internal::CallerGone(CallerGoneCause::Hangup);
  }
  for (int com = 1; com <= kPorts; ++com) {
    PortWatch& p = watchdog.ports[com];
    int carrier = lines::CallerCarrier(com, now, true);
    if (carrier < 0) {
      p = PortWatch();
      continue;
    }
    watchdog.armed = true;
    if (carrier) {
      p.hadCarrier = true;
      p.offSince = kNever;
      continue;
    }
    if (!p.hadCarrier || watchdog.limit == 0) continue;
    if (p.offSince == kNever) p.offSince = now;
    if (!p.fired && now - p.offSince >= watchdog.limit) {
      p.fired = true;
      internal::CallerGone(CallerGoneCause::Watchdog);
    }
  }
}

// A wait that sleeps needs the watchdog only where a look can find
// something new: a hang-up waiting for carrier to drop, or a port whose
// carrier is off, at the moment its limit runs out. A carrier that goes off
// wakes the wait itself (its line's event), and the look after it starts
// the count.
int64_t WatchdogDeadline() {
  if (!watchdog.armed) return kNever;
  if (watchdog.hangupDeadline != kNever) return watchdog.nextLook;
  int64_t next = kNever;
  if (watchdog.limit == 0) return next;
  for (int com = 1; com <= kPorts; ++com) {
    const PortWatch& p = watchdog.ports[com];
    if (p.hadCarrier && !p.fired && p.offSince != kNever)
      next = std::min(next, std::max(p.offSince + watchdog.limit, watchdog.nextLook));
  }
  return next;
}

class CarrierLookout final : public internal::Lookout {
 public:
  void Look(int64_t now) override { WatchCarrier(now); }
  int64_t SleepDeadline() const override { return WatchdogDeadline(); }
  int64_t NextLook() const override { return watchdog.armed ? watchdog.nextLook : kNever; }
};
CarrierLookout lookout;

}  // namespace

namespace internal {

void ConfigureWatchdog() {
  watchdog.limit = kDefaultLimitNs;
  const char* value = getenv("VYX_WATCHDOG");
  if (!value || !*value) return;
  char* end = nullptr;
  long seconds = strtol(value, &end, 10);
  if (*end != 0 || seconds < 0 || seconds > kLongestLimitSeconds || value[0] < '0' || value[0] > '9') {
    Warn(std::string("VYX_WATCHDOG=") + value + ": not a number of seconds from 0 (off) to " +
         std::to_string(kLongestLimitSeconds) + "; the watchdog stays at 120 seconds\n");
    return;
  }
  watchdog.limit = seconds * kSecondNs;
}

void StartWatchdog() {
  ResetWatchdog();
  SetLookout(&lookout);
  OnTerminalHangup(CallerGoneOnCarrierDrop);
}

}  // namespace internal

}  // namespace pc
