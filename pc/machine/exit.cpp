// The end of the process: the exit routines in reverse order of
// registration, then the host sides put back as found.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "pc/machine/host_wait.h"
#include "pc/machine/machine.h"
#include "pc/machine/internal.h"

namespace pc {
namespace {

struct ExitState {
  std::vector<ExitRoutine> routines;
  bool exiting = false;
  int status = 0;  // what Exit ends the process with
  bool terminating = false;
  int64_t terminateDeadline = kNever;
  std::vector<ExitRoutine> afterShutdown;
};
ExitState ex;

void RunExitSequence() {
  while (!ex.routines.empty()) {
    ExitRoutine r = ex.routines.back();
    ex.routines.pop_back();
    r();
  }
  const internal::LocalConsoleRoutines& console = internal::LocalConsole();
  host::FlushAll();
  internal::FlushLocalConsole();
  if (console.restore) console.restore();
  host::ShutdownAll();
  for (ExitRoutine r : ex.afterShutdown) r();
  internal::FlushLocalConsole();
  if (console.atEnd) console.atEnd();
  internal::WriteHeldErrorsAtExit();
}

}  // namespace

namespace internal {

void ResetExit() {
  std::vector<ExitRoutine> afterShutdown;  // what a part of an earlier machine still holds
  afterShutdown.swap(ex.afterShutdown);
  ex = ExitState();
  ex.afterShutdown.swap(afterShutdown);
}

void AfterShutdown(ExitRoutine routine) {
  if (std::find(ex.afterShutdown.begin(), ex.afterShutdown.end(), routine) == ex.afterShutdown.end())
    ex.afterShutdown.push_back(routine);
}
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
