// Test seam of the node configuration: the table back to its built-in
// settings, no port, nothing registered.
#include "console/node_config.h"
#include "console/node_config_state.h"

using console_detail::kBuiltIn;
using console_detail::nodeConfigState;

void ResetNodeConfigForTest() {
  for (int i = 0; i < 9; ++i) PortTable[i] = kBuiltIn[i];
  ActivePort = NodePort = 0;
  nodeConfigState = console_detail::NodeConfigState{};
}
