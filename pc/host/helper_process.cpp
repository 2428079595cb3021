// The set-up shared by the door's small helper processes (the guard of its
// children, the sweeper of a DOS program's directory): each one lives out of
// the door's session and process group, so that neither a hang-up of the
// door's terminal nor a signal to the door's group ends it, and holds
// nothing of the door's (no caller's socket, no terminal) but the read end
// of its pipe from the door.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>

#include "pc/host/internal.h"

namespace pc::internal {

int ForkHelper(int* pipeToHelper) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(p[0]);
    close(p[1]);
    return -1;
  }
  if (pid == 0) {
    setsid();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU})
      sigaction(s, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    if (p[0] != 3) dup2(p[0], 3);
    fcntl(3, F_SETFD, 0);
    if (syscall(SYS_close_range, 4, ~0U, 0) != 0)
      for (int fd = 4; fd < 65536; ++fd) close(fd);
    return 0;
  }
  close(p[0]);
  *pipeToHelper = p[1];
  return pid;
}

}  // namespace pc::internal
