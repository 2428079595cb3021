// The line executor: tells a DOS line, a label and a command apart, and
// runs the command.
#include "interp/executor.h"

#include "interp/checker.h"
#include "interp/commands.h"
#include "interp/passthrough.h"
#include "interp/tokenizer.h"

namespace {

struct CommandRun {
  const char* name;
  int (*run)(int32_t&);
};

// ORDER COMMANDS: the same commands in the same order as the command table
// of CheckLine in checker.cpp.
constexpr CommandRun kDispatch[] = {
    {"$SET", DoSet},     {"$ENV", DoEnv},       {"$LEN", DoLen},   {"$STR", DoStr},
    {"$HEX", DoHex},     {"$KEY", DoKey},       {"$INP", DoInp},   {"$TINP", DoTinp},
    {"$INC", DoInc},     {"$DEC", DoDec},       {"$ADD", DoAdd},   {"$SUB", DoSub},
    {"$AND", DoAnd},     {"$OR", DoOr},         {"$XOR", DoXor},   {"$CAT", DoCat},
    {"$MSG", DoMsg},     {"$READ", DoRead},     {"$WRITE", DoWrite}, {"$POST", DoPost},
    {"$GOTO", DoGoto},   {"$LOOP", DoLoop},     {"$GOSUB", DoGosub}, {"$RETURN", DoReturn},
    {"$IF", DoIf},       {"$EXIT", DoExit},     {"$DELAY", DoDelay},
};

}  // namespace

int ExecuteLine(int32_t& nextPos) {
  if (WordTable.count == 0) return 0;
  const char* command = Word(0);
  if (command[0] != '$') return RunDosLine();
  if (command[1] == ':') return 0;  // a label does nothing when run
  for (const CommandRun& c : kDispatch)
    if (SameWord(command, c.name)) return c.run(nextPos);
  return kErrUnknownCommand;  // only checked lines get here
}
