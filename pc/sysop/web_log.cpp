// Standard error and the system log.
#include "pc/sysop/web_log.h"

#include <syslog.h>

#include <cstdio>

namespace pc::web {

void OpenLog() { openlog("vyx-web", LOG_PID, LOG_USER); }

void Log(const std::string& line) {
  std::fprintf(stderr, "vyx-web: %s\n", line.c_str());
  std::fflush(stderr);
  syslog(LOG_INFO, "%s", line.c_str());
}

}  // namespace pc::web
