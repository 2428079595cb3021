// Attaching to a node: connect first, so a refusal is one line on standard
// error and the terminal is never touched; then the screen and the loop.
#include "monitor/attach.h"

#include <string>

#include "monitor/complaint.h"
#include "monitor/shown_text.h"
#include "pc/bios/bios.h"
#include "pc/local/local_console.h"
#include "pc/machine/machine.h"
#include "pc/monitor_machine/monitor_machine.h"
#include "pc/sysop/monitor_client.h"
#include "pc/sysop/run_dir.h"

namespace monitor {
namespace {

constexpr uint8_t kDetachKey = 0x1D;  // Ctrl-]

[[noreturn]] void Leave(int status, const std::string& message) {
  if (pc::console::Screen* screen = pc::console::InstalledScreen()) screen->Restore();
  if (!message.empty()) Complain(ShownReason(message));
  pc::Exit(status);
}

// Where it looked, and the ways to look elsewhere: the sessions a sysop
// misses are mostly those of doors that run as another user.
std::string NoSession(int node, const pc::rundir::RunDir& dir) {
  std::string n = std::to_string(node);
  return "no session on node " + n + " in " + dir.looked + " (another user's doors: vyx-monitor --user NAME " + n +
         "; another run directory: VYX_RUNDIR=DIR vyx-monitor " + n + ")";
}

}  // namespace

int AttachToNode(int node, const std::string& user) {
  pc::rundir::RunDir dir = pc::rundir::FindForMonitor(user);
  if (dir.path.empty()) {
    std::string why = dir.missing || dir.why.empty() ? NoSession(node, dir) : dir.why;
    Complain(why);
    return 1;
  }
  std::string why = pc::monitor::Watch(dir.path, node);
  if (why == "no session on node " + std::to_string(node)) why = NoSession(node, dir);
  if (!why.empty()) {
    Complain(ShownReason(why));
    return 1;
  }
  pc::BuildForMonitor();
  if (pc::console::CurrentMode() != pc::console::Mode::Screen)
    Leave(2, "standard output is not a terminal that can show a screen");
  pc::monitor::Follow();
  for (;;) {
    std::string ended = pc::monitor::WatchEnded();
    if (!ended.empty()) Leave(0, ended);
    // The sysop's terminal has gone (a hang-up): nobody is left to watch.
    if (!pc::bios::LocalKeyboardPresent() && !pc::bios::KeyReady()) Leave(0, "");
    while (pc::monitor::RoomForKeys() && pc::bios::KeyReady()) {
      uint16_t key = pc::bios::ReadKey();
      if ((key & 0xFF) == kDetachKey) Leave(0, "");
      pc::monitor::SendKey(key);
    }
    pc::monitor::SendKeys();
    pc::HaltUntil(pc::kNever);
  }
}

}  // namespace monitor
