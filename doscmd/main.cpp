// doscmd: the command interpreter that COMSPEC names, running DOS internal
// commands with DOS redirection.
#include <fcntl.h>
#include <unistd.h>

#include "doscmd/channel.h"
#include "doscmd/command_line.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  // The console is this interpreter's own, as COMMAND.COM's is: the machine
  // is built while standard input and output are out of its sight, so that
  // its keyboard never reads ahead of a command's input (or sets a terminal
  // raw) and no screen is drawn over the output. Standard output comes back
  // afterwards; the console's input is read from its own descriptor.
  int in = fcntl(0, F_DUPFD_CLOEXEC, 3);
  int out = fcntl(1, F_DUPFD_CLOEXEC, 3);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (in >= 0 && out >= 0 && null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
  }
  pc::BuildFromEnvironment();
  if (out >= 0) dup2(out, 1);
  doscmd::UseConsole(in >= 0 ? in : 0, 1);
  pc::Exit(doscmd::DoscmdMain(argc, argv));
}
