// Test support: a session as at program start on a new test machine, the
// one reset list of the unit tests and the fuzz targets. What a fixture
// needs on top (a local caller, the timer hooked) it adds itself.
#pragma once

#include "caller/caller_record.h"
#include "caller/drop_lines.h"
#include "console/node_config.h"
#include "console/session_clock.h"
#include "console/sysop_keys.h"
#include "interp/checker.h"
#include "interp/commands.h"
#include "interp/variables.h"
#include "pc/door/test_machine.h"

namespace testsupport {

inline void ResetSession(pc::test::StartTime start = {}) {
  pc::test::BuildMachine(start);
  ResetSessionClock();
  ResetNodeConfigForTest();
  ClearVariables();
  ClearLabels();
  ClearReturnStack();
  CallerRecord = CallerRecordData();
  DropState = DropSession{};
  ActivePort = 0;
  InChat = false;
}

}  // namespace testsupport
