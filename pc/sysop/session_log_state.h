// The session log's state, shared by the log and its test seams only.
#pragma once

#include <string>

namespace pc::sessionlog::detail {

struct LogState {
  int node = -1;
  bool registered = false;
  bool warned = false;  // this session's log could not be written
  std::string heldWarning;  // for standard error, once the line is known
  std::string endReason;
  std::string lastEndDir;
  std::string systemLog = "/dev/log";
};
extern LogState logState;

}  // namespace pc::sessionlog::detail
