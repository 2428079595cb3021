// The end of the process: the exit routines in reverse order of
// registration, then the host sides put back as found.
#include <unistd.h>

#include <vector>

#include "pc/console.h"
#include "pc/host_wait.h"
#include "pc/machine.h"
#include "pc/machine_internal.h"

namespace pc {
namespace {

struct ExitState {
  std::vector<ExitRoutine> routines;
  bool exiting = false;
  int status = 0;  // what Exit ends the process with
  bool terminating = false;
  int64_t terminateDeadline = kNever;
};
ExitState ex;

void RunExitSequence() {
  while (!ex.routines.empty()) {
    ExitRoutine r = ex.routines.back();
    ex.routines.pop_back();
    r();
  }
  host::FlushAll();
  console::Flush();
  if (console::Screen* s = console::InstalledScreen()) s->Restore();
  host::ShutdownAll();
  internal::EndGuard();
  console::Flush();
  console::DumpCapturedAtExit();
  console::WriteHeldErrorsAtExit();
}

}  // namespace

namespace internal {

void ResetExit() { ex = ExitState(); }
bool Exiting() { return ex.exiting; }

void BeginTerminate(int64_t deadline) {
  ex.terminating = true;
  ex.terminateDeadline = deadline;
}

// For an end that the program did not make through Exit (return from main,
// exit()): the same sequence, once.
void AtProcessExit() {
  if (!ex.exiting) {
    ex.exiting = true;
    RunExitSequence();
  }
}

}  // namespace internal

void AtExit(ExitRoutine routine) { ex.routines.push_back(routine); }

void Exit(int status) {
  if (!ex.exiting) ex.status = status & 0xFF;
  internal::AtProcessExit();
  _exit(status & 0xFF);
}

int ExitingStatus() { return ex.status; }
bool Terminating() { return ex.terminating; }
int64_t TerminateDeadline() { return ex.terminateDeadline; }

}  // namespace pc
