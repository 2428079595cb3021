// Pass 1 over a script file: every line split and checked, the labels
// collected, each fault shown as the door shows it.
#pragma once

#include <cstdint>

// What pass 1 sees, for a program that tells more than the door does, and
// for the trace. The LineBuffer holds the line being looked at.
class CheckWatcher {
 public:
  virtual ~CheckWatcher() = default;
  // Every line read, a comment or an empty one included, before it is
  // looked at: lineNumber counts as the door's messages do; the line takes
  // the file's bytes from pos to next (a NUL among them included).
  virtual void Line(int lineNumber, int32_t pos, int32_t next) {}
  // A fault of the line, as it is shown.
  virtual void Fault(int code) {}
  // A line that was split and checked; the WordTable holds its words.
  virtual void Checked(bool faulty) {}
};

// The door's message for a script that cannot be opened or read.
constexpr char kCantOpenInput[] = "\r\n*** YEX run error (0): Can't open input file.\r\n";

// The script open on handle, from its start. Returns the count of faults,
// or -1 when the file could not be read (what was shown stays shown).
int CheckScript(int handle, CheckWatcher* watcher = nullptr);
// The door's last word on a script with faults: their count.
void ShowFaultCount(int errors);
