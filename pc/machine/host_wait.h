// The one place where the machine waits on the host: every line's
// descriptors, the keyboard, a running child, the signal pipe and whatever
// else has a host side, watched together in one ppoll until the next machine
// event. Everything outside the machine that can wake it is a Watcher.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

#include "pc/machine/machine.h"

namespace pc::host {

class Watcher;
void Wait(int64_t until, Watcher* only);

// The descriptors of one wait.
class WaitSet {
 public:
  void Add(int fd, short events) {
    if (fd >= 0) fds_.push_back({fd, events, 0});
  }

 private:
  friend void Wait(int64_t until, Watcher* only);
  std::vector<pollfd> fds_;
};

// The host side of a part of the machine: a line's descriptors, the
// keyboard's terminal, the local screen, a child.
class Watcher {
 public:
  virtual ~Watcher() = default;
  // The descriptors to watch in this wait; none while nothing could be taken
  // (so a wait never returns at once for input that nobody takes).
  virtual void Watch(WaitSet& set) {}
  // One of its descriptors reported (readable, writable, hung up, closed).
  virtual void Ready(int64_t now) {}
  // Earliest machine time at which the host side needs the wait to end
  // without a descriptor reporting, or kNever.
  virtual int64_t Deadline() const { return kNever; }
  // Hands buffered output to the host: before every wait and at every tick.
  virtual void Flush() {}
  // The process is ending: put the host resource back as found.
  virtual void Shutdown() {}
};

// Watchers are kept in the order added.
void Add(Watcher* watcher);
void Remove(Watcher* watcher);

// Waits until a watched descriptor reports (its Ready runs), a signal
// arrives, a watcher's deadline or `until` (machine time) is reached,
// whichever is first. until <= Now() only looks. With `only`, that watcher
// alone is watched beside the signal pipe (a wait at the end of the process,
// when the other host sides are being put back).
void Wait(int64_t until, Watcher* only);
inline void Wait(int64_t until) { Wait(until, nullptr); }

// A descriptor that ends every wait, even one with `only` (the signals'
// pipe): drain empties it once it has reported. One at a time.
void WakeOn(int fd, void (*drain)());

// The earliest of the watchers' deadlines.
int64_t NextDeadline();

// One descriptor watched beside the others while it is in scope (a wait on a
// line that no UART watches, an accept, a final drain).
class ScopedWatch final : public Watcher {
 public:
  ScopedWatch(int fd, short events);
  ~ScopedWatch() override;
  ScopedWatch(const ScopedWatch&) = delete;
  ScopedWatch& operator=(const ScopedWatch&) = delete;
  void Watch(WaitSet& set) override { set.Add(fd_, events_); }
  void Ready(int64_t now) override { ready_ = true; }
  bool ready() const { return ready_; }

 private:
  int fd_;
  short events_;
  bool ready_ = false;
};

// Flush of every watcher; Shutdown of every watcher, last added first.
void FlushAll();
void ShutdownAll();
// Drops every watcher (a new machine).
void Reset();

}  // namespace pc::host
