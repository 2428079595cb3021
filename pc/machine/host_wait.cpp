// The one host wait: one ppoll over the signal pipe and every watcher's
// descriptors, bounded by the next machine event.
#include "pc/machine/host_wait.h"

#include <time.h>

#include <algorithm>
#include <deque>

#include "pc/machine/internal.h"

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
};
WaitState st;

}  // namespace

void Add(Watcher* watcher) {
  if (std::find(st.watchers.begin(), st.watchers.end(), watcher) == st.watchers.end())
    st.watchers.push_back(watcher);
}

void Remove(Watcher* watcher) { std::erase(st.watchers, watcher); }

int64_t NextDeadline() {
  int64_t next = kNever;
  for (Watcher* w : st.watchers) next = std::min(next, w->Deadline());
  return next;
}

void Wait(int64_t until, Watcher* only) {
  std::vector<pollfd>& fds = st.set.fds_;
  fds.clear();
  st.owners.clear();
  st.firstFd.clear();
  int signals = internal::SignalPipe();
  if (signals >= 0) fds.push_back({signals, POLLIN, 0});
  size_t own = fds.size();
  for (Watcher* w : st.watchers) {
    if (only && w != only) continue;
    size_t before = fds.size();
    w->Watch(st.set);
    if (fds.size() == before) continue;
    st.owners.push_back(w);
    st.firstFd.push_back(before);
  }
  st.firstFd.push_back(fds.size());
  int64_t timeout = std::min(until, NextDeadline()) - Now();
  if (timeout < 0) timeout = 0;
  timespec ts{static_cast<time_t>(timeout / 1000000000LL), static_cast<long>(timeout % 1000000000LL)};
  int n = ppoll(fds.data(), fds.size(), &ts, nullptr);
  if (n <= 0) return;
  if (own > 0 && fds[0].revents) internal::DrainSignalPipe();
  // Ready may add or remove watchers, or wait itself: act on a copy, and only
  // on those still watched.
  if (st.reported.size() <= st.depth) st.reported.emplace_back();
  Reported& r = st.reported[st.depth++];
  r.owners = st.owners;
  r.firstFd = st.firstFd;
  r.got = fds;
  int64_t now = Now();
  for (size_t i = 0; i < r.owners.size(); ++i) {
    bool reported = false;
    for (size_t f = r.firstFd[i]; f < r.firstFd[i + 1]; ++f) reported |= r.got[f].revents != 0;
    if (!reported) continue;
    if (std::find(st.watchers.begin(), st.watchers.end(), r.owners[i]) == st.watchers.end())
      continue;
    r.owners[i]->Ready(now);
  }
  --st.depth;
}

ScopedWatch::ScopedWatch(int fd, short events) : fd_(fd), events_(events) { Add(this); }
ScopedWatch::~ScopedWatch() { Remove(this); }

void FlushAll() {
  for (size_t i = 0; i < st.watchers.size(); ++i) st.watchers[i]->Flush();
}

void ShutdownAll() {
  for (size_t i = st.watchers.size(); i-- > 0;) {
    if (i < st.watchers.size()) st.watchers[i]->Shutdown();
  }
}

void Reset() { st.watchers.clear(); }

}  // namespace pc::host
