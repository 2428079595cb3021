// A running child program: started with fork and exec in a process group of
// its own under the guard, waited for in the one host wait, ended when the
// door must end. Internal to pc/.
#pragma once

namespace pc::console {
class Screen;
}

namespace pc::internal {

struct ChildStart {
  const char* path;
  char* const* argv;
  char* const* envp;
  // The pseudo-terminal the child gets as its own controlling terminal and
  // standard streams, with its master feeding screen; nullptr: the child
  // inherits the standard streams (and the terminal, when the door has it).
  const char* ptySlave = nullptr;
  int ptyMaster = -1;
  console::Screen* screen = nullptr;
};

// Runs the child to its end and gives its exit status (128 + the signal that
// ended it), or -1 with the errno of a start that failed in *error. A SIGTERM
// or SIGINT meanwhile, or a caller gone for good, ends the child: its group
// is told with SIGHUP and SIGTERM, given 2 seconds, then killed. The caller
// acts on the signal or the caller's end once it has put the console back.
int RunChild(const ChildStart& start, int* error);

}  // namespace pc::internal
