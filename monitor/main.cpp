// vyx-monitor: the sysop's console for the node sessions of this host.
// Without arguments it lists them; with a node number it watches that node.
#include <cstdlib>
#include <cstring>

#include "monitor/attach.h"
#include "monitor/complaint.h"
#include "monitor/session_list.h"

int main(int argc, char** argv) {
  if (argc == 1) return monitor::ListSessions();
  char* end = nullptr;
  long node = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 2 || end == argv[1] || *end || node < 1 || node > 65535) {
    monitor::WriteError("usage: vyx-monitor [NODE]\n");
    return 2;
  }
  return monitor::AttachToNode(static_cast<int>(node));
}
