// The list: every live session's own description, then each node's last end.
#include "monitor/session_list.h"

#include <cstdio>
#include <string>

#include "monitor/complaint.h"
#include "monitor/shown_text.h"
#include "pc/sysop/monitor_client.h"
#include "pc/sysop/run_dir.h"
#include "pc/sysop/session_log.h"

namespace monitor {

int ListSessions(const std::string& user) {
  pc::rundir::RunDir dir = pc::rundir::FindForMonitor(user);
  if (dir.path.empty()) {
    if (dir.missing) {
      std::printf("no sessions\n");
      return 0;
    }
    Complain(dir.why.empty() ? "the monitor is off (VYX_RUNDIR is empty)" : dir.why);
    return 1;
  }
  int shown = 0;
  for (int node : pc::monitor::NodesWith(dir.path, ".sock")) {
    if (!pc::monitor::SessionLive(dir.path, node)) continue;  // a killed session's socket
    std::string description;
    std::string why = pc::monitor::Query(dir.path, node, &description);
    std::string text = why.empty() ? Shown(description) : "(" + ShownReason(why) + ")";
    std::printf("node %d %s\n", node, text.c_str());
    ++shown;
  }
  for (int node : pc::monitor::NodesWith(dir.path, ".end")) {
    std::string end = pc::sessionlog::LastEnd(dir.path, node);
    if (end.empty()) continue;
    std::printf("node %d ended %s\n", node, Shown(end).c_str());
    ++shown;
  }
  if (shown == 0) std::printf("no sessions\n");
  return 0;
}

}  // namespace monitor
