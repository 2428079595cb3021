// The trace's records: built here from the interpreter's state, written by
// the machine's trace file.
#include "interp/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interp/command_line.h"
#include "interp/variables.h"
#include "pc/machine/machine.h"
#include "pc/sysop/trace_file.h"

namespace {

struct Snapshot {
  int16_t numbers[kVarCount];
  char texts[kVarCount][kStrVarSize];
  int16_t error;
};

struct LineStart {
  int32_t pos;
  int fileLine;
};

struct TraceState {
  bool on = false;
  int node = 0;
  std::string script;
  std::vector<LineStart> starts;  // in the order of the file
  bool pending = false;            // a line has begun and not yet ended
  std::string heading;
  Snapshot before;
};
TraceState trace;

// Control bytes as \xHH, so that a record is always whole lines of text.
void AppendEscaped(std::string* out, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      *out += hex;
    } else {
      *out += static_cast<char>(c);
    }
  }
}

void Take(Snapshot* s) {
  std::memcpy(s->numbers, NumVars, sizeof NumVars);
  std::memcpy(s->texts, StrVars, sizeof StrVars);
  s->error = ErrorValue;
}

// The file's line that holds pos (the rest of a split line is on the line
// it was split from); 0 when pass 1 did not see it.
int FileLineAt(int32_t pos) {
  auto it = std::upper_bound(trace.starts.begin(), trace.starts.end(), pos,
                             [](int32_t p, const LineStart& s) { return p < s.pos; });
  if (it == trace.starts.begin()) return 0;
  return std::prev(it)->fileLine;
}

class LineWatcher : public CheckWatcher {
 public:
  void Line(int, int32_t pos, int32_t next) override {
    if (endedLine_) ++fileLine_;
    if (endedLine_) trace.starts.push_back({pos, fileLine_});
    endedLine_ = next > pos && LineBuffer[next - pos - 1] == '\n';
  }

 private:
  int fileLine_ = 0;
  bool endedLine_ = true;
};
LineWatcher lineWatcher;

void WritePending() {
  if (!trace.pending) return;
  trace.pending = false;
  std::string record = trace.heading;
  char name[16];
  for (int k = 0; k < kVarCount; ++k) {
    if (NumVars[k] != trace.before.numbers[k]) {
      std::snprintf(name, sizeof name, "  #%d = %d\n", k, NumVars[k]);
      record += name;
    }
  }
  if (ErrorValue != trace.before.error) record += "  #ERROR = " + std::to_string(ErrorValue) + "\n";
  for (int k = 0; k < kVarCount; ++k) {
    if (std::strcmp(StrVars[k], trace.before.texts[k]) != 0) {
      record += "  %" + std::to_string(k) + " = \"";
      AppendEscaped(&record, StrVars[k], std::strlen(StrVars[k]));
      record += "\"\n";
    }
  }
  pc::trace::Write(record);
}

}  // namespace

void StartTrace(int16_t node, const char* scriptName) {
  trace = TraceState();
  trace.on = pc::trace::Open();
  if (!trace.on) return;
  trace.node = node;
  trace.script = *scriptName ? scriptName : "-";
  pc::AtExit(WritePending);
}

bool Tracing() { return trace.on && pc::trace::On(); }

CheckWatcher* TraceLineWatcher() { return &lineWatcher; }

void TraceLineBegins(int32_t pos, int32_t next) {
  WritePending();
  size_t length = next > pos ? static_cast<size_t>(next - pos) : std::strlen(LineBuffer);
  while (length > 0 && (LineBuffer[length - 1] == '\n' || LineBuffer[length - 1] == '\r')) --length;
  trace.heading = "node " + std::to_string(trace.node) + " " + trace.script + " " +
                  std::to_string(FileLineAt(pos)) + ": ";
  AppendEscaped(&trace.heading, LineBuffer, length);
  trace.heading += "\n";
  Take(&trace.before);
  trace.pending = true;
}

void TraceLineEnds() { WritePending(); }
