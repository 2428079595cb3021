// The program's end: the layers' restore routines, then the machine's exit.
#include "pc/machine/program_exit.h"

#include <algorithm>
#include <vector>

namespace pc {
namespace {
std::vector<ExitRoutine>& Routines() {
  static std::vector<ExitRoutine> routines;
  return routines;
}
}  // namespace

void OnProgramExit(ExitRoutine routine) {
  auto& routines = Routines();
  if (std::find(routines.begin(), routines.end(), routine) == routines.end()) routines.push_back(routine);
}

void ExitProgram(int code) {
  // Every routine runs, each once, even if an earlier one registers more.
  auto routines = Routines();
  for (auto it = routines.rbegin(); it != routines.rend(); ++it) (*it)();
  Exit(code & 0xFF);
}

}  // namespace pc
