// A fresh test machine and a fresh interpreter: variables, labels, return
// stack and caller cleared, console captured.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "caller/caller_record.h"
#include "console/node_config.h"
#include "console/session_clock.h"
#include "interp/checker.h"
#include "interp/command_line.h"
#include "interp/commands.h"
#include "interp/executor.h"
#include "interp/tokenizer.h"
#include "interp/variables.h"
#include "pc/door/test_machine.h"
#include "pc/dos/dos.h"
#include "pc/local/local_console.h"
#include "tests/support/fresh_session.h"

namespace interptest {

class InterpTest : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetSession();
    SetLocalCaller();
    FinishCallerName();
    pc::console::Captured().clear();
  }

  // Splits and runs one line as pass 2 does; next is the position after it.
  int Run(const char* line, int32_t* next = nullptr) {
    std::strncpy(LineBuffer, line, sizeof LineBuffer - 1);
    TokenizeLine(LineBuffer);
    int32_t pos = next ? *next : 1000;
    int e = ExecuteLine(pos);
    if (next) *next = pos;
    return e;
  }
  // Splits and checks one line as pass 1 does.
  int Check(const char* line, int32_t next = 0) {
    std::strncpy(LineBuffer, line, sizeof LineBuffer - 1);
    TokenizeLine(LineBuffer);
    return CheckLine(next);
  }
  std::string Out() { return pc::console::Captured(); }
  std::string Str(int k) { return StrVars[k]; }
};

}  // namespace interptest
