// The node configuration's state, shared by it and its test seams only.
#pragma once

#include "serial/driver.h"

namespace console_detail {

inline constexpr PortConfig kBuiltIn[9] = {
    {0, 0, 0, ACCESS_BIOS, FLOW_NONE, 0},
    {1, 0x3F8, 4, ACCESS_INTR, FLOW_HARD, 0},
    {1, 0x2F8, 3, ACCESS_INTR, FLOW_HARD, 0},
    {1, 0x3E8, 4, ACCESS_INTR, FLOW_HARD, 0},
    {1, 0x2E8, 3, ACCESS_INTR, FLOW_HARD, 0},
    {0, 0, 0, ACCESS_BIOS, FLOW_NONE, 0},
    {0, 0, 0, ACCESS_BIOS, FLOW_NONE, 0},
    {0, 0, 0, ACCESS_BIOS, FLOW_NONE, 0},
    {0, 0, 0, ACCESS_BIOS, FLOW_NONE, 0},
};

struct NodeConfigState {
  bool portOpen = false;
  bool releaseRegistered = false;
  // The drop file put the caller at the BBS's own console: the session stays
  // local across DOS commands instead of turning to a line nobody is on.
  bool callerLocal = false;
};
extern NodeConfigState nodeConfigState;

}  // namespace console_detail
