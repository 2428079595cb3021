// Test seam of the session log: the system log's socket elsewhere.
#include "pc/sysop/session_log.h"
#include "pc/sysop/session_log_state.h"

namespace pc::sessionlog {

void SetSystemLogForTest(const std::string& path) { detail::logState.systemLog = path; }

}  // namespace pc::sessionlog
