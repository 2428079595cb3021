// Pass 1 over a script file: the same loop for the door and for vyx-check,
// so the checker shows what the door would.
#include "interp/script_check.h"

#include <cstdint>

#include "console/output.h"
#include "interp/checker.h"
#include "interp/command_line.h"
#include "interp/script_file.h"
#include "interp/tokenizer.h"

namespace {

void ShowFault(int16_t lineNumber, int code, CheckWatcher* watcher) {
  SendText("\r\n*** YEX syntax error (%d): ", lineNumber);
  PrintError(code);
  if (watcher) watcher->Fault(code);
}

}  // namespace

// A line can count twice: a tokenizer fault does not stop the check of the
// words it kept.
int CheckScript(int handle, CheckWatcher* watcher) {
  int16_t errors = 0;
  int16_t lineNumber = 1;
  int32_t pos = 0, next = 0;
  ClearLabels();
  for (;; ++lineNumber, pos = next) {
    LineRead r = ReadLineAt(handle, pos, &next);
    if (r == LineRead::Failed) return -1;
    if (r == LineRead::End) break;
    NextLinePos = next;
    if (watcher) watcher->Line(lineNumber, pos, next);
    if (SkippedLine()) continue;
    bool faulty = false;
    if (int e = TokenizeLine(LineBuffer)) {
      ShowFault(lineNumber, e, watcher);
      ++errors;
      faulty = true;
    }
    if (int e = CheckLine(next)) {
      ShowFault(lineNumber, e, watcher);
      ++errors;
      faulty = true;
    }
    if (watcher) watcher->Checked(faulty);
  }
  return errors;
}

void ShowFaultCount(int errors) { SendText("\r\n*** YEX run error (0): %d syntax errors found", errors); }
