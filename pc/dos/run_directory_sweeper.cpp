// A DOS program's private directory outlives no door. A small process of
// its own, out of the door's session and process group, holds a pipe from
// the door for as long as the run lasts: told that the run is over, it just
// ends; finding the door gone instead (whatever ended it, SIGKILL included),
// it waits until the emulator's group has been ended by the guard and then
// removes the directory.
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "pc/dos/run_directory_sweeper.h"
#include "pc/host/internal.h"

namespace pc::internal {
namespace {

// The guard's grace and its end, with room to spare.
constexpr int kGoneLooks = 300;  // of 20 ms each
constexpr long kLookNs = 20000000;

struct SweeperState {
  int pipe = -1;
  pid_t pid = -1;
};
SweeperState sweeper;

int RemoveOne(const char* path, const struct stat*, int, FTW*) {
  remove(path);
  return 0;
}

// Messages: 'g' and the emulator's group once it is known; 'd' when the
// door has removed the directory itself.
[[noreturn]] void SweeperMain(int from, const std::string& directory) {
  pid_t group = -1;
  for (;;) {
    char word = 0;
    ssize_t n = read(from, &word, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) break;  // the door is gone
    if (word == 'd') _exit(0);
    if (word == 'g') {
      pid_t got;
      ssize_t m;
      do {
        m = read(from, &got, sizeof got);
      } while (m < 0 && errno == EINTR);
      if (m != sizeof got) break;
      group = got;
    }
  }
  for (int i = 0; i < kGoneLooks && group > 0 && GroupAlive(group); ++i) {
    timespec ts{0, kLookNs};
    nanosleep(&ts, nullptr);
  }
  nftw(directory.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  _exit(0);
}

}  // namespace

void GuardDirectory(const std::string& directory) {
  int toHelper = -1;
  int pid = ForkHelper(&toHelper);
  if (pid < 0) return;
  if (pid == 0) SweeperMain(3, directory);
  sweeper.pipe = toHelper;
  sweeper.pid = pid;
}

void GuardDirectoryOf(int group) {
  if (sweeper.pipe < 0) return;
  char message[1 + sizeof(pid_t)];
  message[0] = 'g';
  pid_t g = group;
  memcpy(message + 1, &g, sizeof g);
  [[maybe_unused]] ssize_t n = write(sweeper.pipe, message, sizeof message);
}

void ForgetDirectory() {
  if (sweeper.pipe < 0) return;
  [[maybe_unused]] ssize_t n = write(sweeper.pipe, "d", 1);
  close(sweeper.pipe);
  sweeper.pipe = -1;
  while (waitpid(sweeper.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  sweeper.pid = -1;
}

}  // namespace pc::internal
