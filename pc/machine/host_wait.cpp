// The one host wait: one ppoll over the signal pipe and every watcher's
// descriptors, bounded by the next machine event.
#include "pc/machine/host_wait.h"

#include <time.h>

#include <algorithm>
#include <deque>


namespace pc::host {
namespace {

// What a wait acts on once ppoll has returned, apart from the set that the
// next wait fills again.
struct Reported {
  std::vector<Watcher*> owners;
  std::vector<size_t> firstFd;
  std::vector<pollfd> got;
};

struct WaitState {
  std::vector<Watcher*> watchers;
  // Kept between waits so that a wait costs no allocation.
  WaitSet set;
  std::vector<size_t> firstFd;  // per watcher: its first descriptor in set
  std::vector<Watcher*> owners;
  // One per depth of waits inside a Ready; a deque keeps each in place.
  std::deque<Reported> reported;
  size_t depth = 0;
  int wakeFd = -1;
  void (*drainWake)() = nullptr;
};
WaitState hostWait;

}  // namespace

void Add(Watcher* watcher) {
  if (std::find(hostWait.watchers.begin(), hostWait.watchers.end(), watcher) == hostWait.watchers.end())
    hostWait.watchers.push_back(watcher);
}

void WakeOn(int fd, void (*drain)()) {
  hostWait.wakeFd = fd;
  hostWait.drainWake = drain;
}

void Remove(Watcher* watcher) { std::erase(hostWait.watchers, watcher); }

int64_t NextDeadline() {
  int64_t next = kNever;
  for (Watcher* w : hostWait.watchers) next = std::min(next, w->Deadline());
  return next;
}

void Wait(int64_t until, Watcher* only) {
  std::vector<pollfd>& fds = hostWait.set.fds_;
  fds.clear();
  hostWait.owners.clear();
  hostWait.firstFd.clear();
  if (hostWait.wakeFd >= 0) fds.push_back({hostWait.wakeFd, POLLIN, 0});
  size_t own = fds.size();
  for (Watcher* w : hostWait.watchers) {
    if (only && w != only) continue;
    size_t before = fds.size();
    w->Watch(hostWait.set);
    if (fds.size() == before) continue;
    hostWait.owners.push_back(w);
    hostWait.firstFd.push_back(before);
  }
  hostWait.firstFd.push_back(fds.size());
  int64_t timeout = std::min(until, NextDeadline()) - Now();
  if (timeout < 0) timeout = 0;
  timespec ts{static_cast<time_t>(timeout / 1000000000LL), static_cast<long>(timeout % 1000000000LL)};
  int n = ppoll(fds.data(), fds.size(), &ts, nullptr);
  if (n <= 0) return;
  if (own > 0 && fds[0].revents && hostWait.drainWake) hostWait.drainWake();
  // Ready may add or remove watchers, or wait itself: act on a copy, and only
  // on those still watched.
  if (hostWait.reported.size() <= hostWait.depth) hostWait.reported.emplace_back();
  Reported& r = hostWait.reported[hostWait.depth++];
  r.owners = hostWait.owners;
  r.firstFd = hostWait.firstFd;
  r.got = fds;
  int64_t now = Now();
  for (size_t i = 0; i < r.owners.size(); ++i) {
    bool reported = false;
    for (size_t f = r.firstFd[i]; f < r.firstFd[i + 1]; ++f) reported |= r.got[f].revents != 0;
    if (!reported) continue;
    if (std::find(hostWait.watchers.begin(), hostWait.watchers.end(), r.owners[i]) == hostWait.watchers.end())
      continue;
    r.owners[i]->Ready(now);
  }
  --hostWait.depth;
}

ScopedWatch::ScopedWatch(int fd, short events) : fd_(fd), events_(events) { Add(this); }
ScopedWatch::~ScopedWatch() { Remove(this); }

void FlushAll() {
  for (size_t i = 0; i < hostWait.watchers.size(); ++i) hostWait.watchers[i]->Flush();
}

void ShutdownAll() {
  for (size_t i = hostWait.watchers.size(); i-- > 0;) {
    if (i < hostWait.watchers.size()) hostWait.watchers[i]->Shutdown();
  }
}

void Reset() { hostWait.watchers.clear(); }

}  // namespace pc::host
