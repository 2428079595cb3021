// Building the machine: every part of it reset and the signals installed.
// What is plugged in beyond it (the lines, the console, the keyboard) is the
// business of each program's machine.
#include <cstdlib>

#include "pc/machine/host_wait.h"
#include "pc/machine/internal.h"

namespace pc::internal {
namespace {

struct BuildState {
  bool built = false;
};
BuildState machineBuild;

}  // namespace

bool Built() { return machineBuild.built; }

void Build(bool manual) {
  host::ShutdownAll();
  host::Reset();
  machineBuild.built = true;
  ResetMachineClock(manual);
  ResetDelivery();
  ResetTimer();
  ResetExit();
  ResetBus();
  ResetPic();
  ResetCpu();
  ResetCallerGone();
  ResetStandardError();
  InstallSignals();
}

void BuildOnHost() {
  Build(false);
  std::atexit(AtProcessExit);
}

void EnsureBuilt() {
  if (!machineBuild.built) BuildOnHost();
}

}  // namespace pc::internal
