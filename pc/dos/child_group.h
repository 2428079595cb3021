// What the two kinds of child the door starts (a host program, the DOS
// emulator) share: each runs in a process group of its own that the guard
// knows before it execs, its end is watched in the one host wait, and its
// group is ended the same way when the door must end it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

#include "pc/machine/host_wait.h"

namespace pc::internal {

// A child's end in the one host wait: its pidfd reports it. Without pidfds
// (an old kernel) the wait looks every 20 ms instead.
class ChildEndWatch : public host::Watcher {
 public:
  explicit ChildEndWatch(pid_t pid);
  ~ChildEndWatch() override;
  ChildEndWatch(const ChildEndWatch&) = delete;
  ChildEndWatch& operator=(const ChildEndWatch&) = delete;

  void Watch(host::WaitSet& set) override;
  int64_t Deadline() const override;
  // True once the child has ended (and been reaped).
  virtual bool Reap() = 0;

 protected:
  pid_t pid_;
  int pidfd_ = -1;
  bool done_ = false;
};

// The group is told (SIGHUP, then SIGTERM), given 2 seconds to end, then
// killed; the door waits for that in the one host wait, watching the child.
void EndGroup(pid_t group, ChildEndWatch& child);

// Forks a child with every signal blocked: become(door, goRead, failedWrite)
// runs in it and does not return. In the door: the child's pid, with the
// write end of its go pipe and the read end of its failure pipe (opened with
// failedFlags besides close-on-exec); -1 with errno, nothing left open.
pid_t ForkDoorChild(int failedFlags, int* go, int* failed, const std::function<void(pid_t, int, int)>& become);
// In the forked child, first: async-signal-safe calls only, every signal
// blocked. It dies with the door (and does not start when the door has
// gone already) and has every signal's action back at the default.
void BecomeDoorChild(pid_t door);
// In the forked child, last: once the door has told the guard about its
// group (the word on go; without it, the door gone meanwhile, nothing runs),
// the program with the signals unblocked; an exec that fails reports its
// errno on failed.
[[noreturn]] void ExecOnWord(int go, int failed, const char* path, char* const argv[], char* const envp[]);

}  // namespace pc::internal
