// Test support: a caller on COM1, a scripted line under the interrupt-driven
// driver, as a remote session has it.
#pragma once

#include "console/node_config.h"
#include "pc/com/test_line.h"
#include "serial/driver.h"

inline pc::test::ScriptedLine* ConnectCaller() {
  auto* line = pc::test::AttachScriptedLine(1);
  ResetSerialDriverForTest();
  SerialOpen(0, PortConfig{1, 0x3F8, 4, ACCESS_INTR, FLOW_NONE, 0});
  ActivePort = 1;
  return line;
}
