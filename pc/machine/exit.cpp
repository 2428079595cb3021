// The end of the process, however it ends: the exit routines newest first,
// then the host sides put back as found.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "pc/machine/host_wait.h"
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

struct EndState {
  std::vector<ExitRoutine> exitRoutines;
  bool exiting = false;
  int status = 0;  // what Exit ends the process with
  bool terminating = false;
  int64_t terminateDeadline = kNever;
  std::vector<ExitRoutine> afterShutdown;
};
EndState ending;

void RunExitSequence() {
  while (!ending.exitRoutines.empty()) {
    ExitRoutine r = ending.exitRoutines.back();
    ending.exitRoutines.pop_back();
    r();
  }
  const internal::LocalConsoleRoutines& console = internal::LocalConsole();
  host::FlushAll();
  internal::FlushLocalConsole();
  if (console.restore) console.restore();
  host::ShutdownAll();
  for (ExitRoutine r : ending.afterShutdown) r();
  internal::FlushLocalConsole();
  if (console.atEnd) console.atEnd();
  internal::WriteHeldErrorsAtExit();
}

}  // namespace

namespace internal {

void ResetExit() {
  std::vector<ExitRoutine> afterShutdown;  // what a part of an earlier machine still holds
  afterShutdown.swap(ending.afterShutdown);
  ending = EndState();
  ending.afterShutdown.swap(afterShutdown);
}

void AfterShutdown(ExitRoutine routine) {
  if (std::find(ending.afterShutdown.begin(), ending.afterShutdown.end(), routine) == ending.afterShutdown.end())
    ending.afterShutdown.push_back(routine);
}
bool Exiting() { return ending.exiting; }

void BeginTerminate(int64_t deadline) {
  ending.terminating = true;
  ending.terminateDeadline = deadline;
}

// For an end that the program did not make through Exit (return from main,
// exit()): the same sequence, once.
void AtProcessExit() {
  if (!ending.exiting) {
    ending.exiting = true;
    RunExitSequence();
  }
}

}  // namespace internal

void AtExit(ExitRoutine routine) { ending.exitRoutines.push_back(routine); }

void Exit(int status) {
  if (!ending.exiting) ending.status = status & 0xFF;
  internal::AtProcessExit();
  _exit(status & 0xFF);
}

int ExitingStatus() { return ending.status; }
bool Terminating() { return ending.terminating; }
int64_t TerminateDeadline() { return ending.terminateDeadline; }

}  // namespace pc
