// The program's own end: the layers' routines of it, then the process's end.
#include "pc/machine/program_exit.h"

#include <algorithm>
#include <vector>

namespace pc {
namespace {
std::vector<ExitRoutine>& ProgramExitRoutines() {
  static std::vector<ExitRoutine> routines;
  return routines;
}
}  // namespace

void OnProgramExit(ExitRoutine routine) {
  auto& routines = ProgramExitRoutines();
  if (std::find(routines.begin(), routines.end(), routine) == routines.end()) routines.push_back(routine);
}

void ExitProgram(int code) {
  // Every routine runs, each once, even if an earlier one registers more.
  auto routines = ProgramExitRoutines();
  for (auto it = routines.rbegin(); it != routines.rend(); ++it) (*it)();
  Exit(code & 0xFF);
}

}  // namespace pc
