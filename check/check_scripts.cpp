// vyx-check: each script through the door's own pass 1, then what the door
// would meet only when running it.
#include "check/check_scripts.h"

#include <string>

#include "check/findings.h"
#include "console/output.h"
#include "interp/script_check.h"
#include "interp/variables.h"
#include "pc/dos/dos.h"

namespace {

constexpr int kClean = 0, kWarnings = 1, kFaults = 2;

void Say(const std::string& text) {
  std::string line = text + "\n";
  pc::dos::WriteStderr(line.data(), line.size());
}

// A script that cannot be read shows what the door shows for it.
int Unreadable(const char* path) {
  SendText("%s", kCantOpenInput);
  Say(std::string(path) + ": Can't open input file.");
  return kFaults;
}

int CheckOne(const char* path) {
  int handle = -1;
  if (pc::dos::OpenConfigured(path, pc::dos::kAccessRead, &handle) != pc::dos::kOk) return Unreadable(path);
  Findings findings;
  int errors = CheckScript(handle, &findings);
  pc::dos::Close(handle);
  if (errors < 0) return Unreadable(path);
  if (errors > 0) ShowFaultCount(errors);
  findings.FinishAfterPass();
  for (const Finding& f : findings.All()) Say(std::string(path) + ":" + std::to_string(f.fileLine) + ": " + f.text);
  if (errors > 0) return kFaults;
  return findings.AnyWarning() ? kWarnings : kClean;
}

}  // namespace

int CheckScripts(int argc, char** argv) {
  if (argc < 2) {
    Say("usage: vyx-check SCRIPT...");
    return kFaults;
  }
  // Nothing runs, so every variable stays as a session starts with it.
  ClearVariables();
  int status = kClean;
  for (int k = 1; k < argc; ++k) {
    int result = CheckOne(argv[k]);
    if (result > status) status = result;
  }
  return status;
}
