// vyx-monitor: the sysop's console for the node sessions of this host.
// Without arguments it lists them; with a node number it watches that node;
// --user NAME looks at the sessions of the doors that run as that user.
#include <cstdlib>
#include <cstring>
#include <string>

#include "monitor/attach.h"
#include "monitor/complaint.h"
#include "monitor/session_list.h"

namespace {

int Usage() {
  monitor::WriteError("usage: vyx-monitor [--user NAME] [NODE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  std::string user;
  if (at < argc && std::strcmp(argv[at], "--user") == 0) {
    if (at + 1 >= argc || !*argv[at + 1]) return Usage();
    user = argv[at + 1];
    at += 2;
  }
  if (at == argc) return monitor::ListSessions(user);
  char* end = nullptr;
  long node = at + 1 == argc ? std::strtol(argv[at], &end, 10) : 0;
  if (at + 1 != argc || end == argv[at] || *end || node < 1 || node > 65535) return Usage();
  return monitor::AttachToNode(static_cast<int>(node), user);
}
