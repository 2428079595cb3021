// The line executor: tells a DOS line, a label and a command apart, and
// runs the command.
#include "interp/executor.h"

#include "interp/checker.h"
#include "interp/command_table.h"
#include "interp/passthrough.h"
#include "interp/tokenizer.h"

int ExecuteLine(int32_t& nextPos) {
  if (WordTable.count == 0) return 0;
  const char* command = Word(0);
  if (command[0] != '$') return RunDosLine();
  if (command[1] == ':') return 0;  // a label does nothing when run
  const Command* found = FindCommand(command);
  if (found == nullptr) return kErrUnknownCommand;  // only checked lines get here
  return found->run(nextPos);
}
