// Fuzzes a whole script through both passes in local mode with no keys: the
// tokenizer, the checker and its labels, and the value, flow, message and
// file commands. Lines that would wait for a key or a delay, end the process
// or start a program are passed over, files go to one name in a scratch
// directory, and the run stops at the first run error or after 10,000 lines.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "caller/caller_record.h"
#include "caller/text_case.h"
#include "console/node_config.h"
#include "console/session_clock.h"
#include "fuzz/fuzz_files.h"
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

namespace {

constexpr int kLineMax = 128;
constexpr int kMaxExecuted = 10000;
constexpr char kScript[] = "FUZZ.YEX";
constexpr char kDataFile[] = "DATA.TXT";
constexpr int64_t kDataFileCap = 64 * 1024;  // $READ's cost grows with it

int64_t FileSize(const char* name) {
  int handle = -1;
  if (pc::dos::Open(name, pc::dos::kAccessRead, &handle) != pc::dos::kOk) return 0;
  int64_t end = 0;
  pc::dos::Seek(handle, 0, 2, &end);
  pc::dos::Close(handle);
  return end;
}

enum class Read { Line, End };

// As pass 1 and pass 2 read a line: at most 128 characters up to and
// including a line feed; a Ctrl-Z at the start ends the script.
Read ReadLineAt(int32_t pos, int32_t* next) {
  int handle = -1;
  if (pc::dos::Open(kScript, pc::dos::kAccessRead, &handle) != pc::dos::kOk) abort();
  int64_t at = 0;
  size_t got = 0;
  LineBuffer[0] = 0;
  if (pc::dos::Seek(handle, pos, 0, &at) != pc::dos::kOk ||
      pc::dos::Read(handle, LineBuffer, kLineMax, &got) != pc::dos::kOk)
    abort();
  pc::dos::Close(handle);
  if (got == 0) return Read::End;
  size_t n = 0;
  while (n < got && LineBuffer[n++] != '\n') {
  }
  LineBuffer[n] = 0;
  *next = pos + static_cast<int32_t>(n);
  return LineBuffer[0] == 26 ? Read::End : Read::Line;
}

bool Skipped() { return LineBuffer[0] == ';' || LineBuffer[0] == '\r' || LineBuffer[0] == '\n'; }

// Lines the harness does not run: key and time waits, the program's end, and
// DOS lines (a child process).
bool PassedOver() {
  const char* w = Word(0);
  if (w[0] != '$') return true;
  for (const char* name : {"$EXIT", "$KEY", "$INP", "$TINP", "$DELAY"})
    if (SameWord(w, name)) return true;
  return false;
}

// File commands keep their operands but work on the one scratch file, so no
// value can reach a path of the host or a device that waits.
bool PointFileAtScratch() {
  const char* w = Word(0);
  bool reads = SameWord(w, "$READ");
  bool writes = SameWord(w, "$WRITE") || SameWord(w, "$POST");
  if (!reads && !writes) return true;
  if (WordTable.count < 2) return true;
  if (writes && FileSize(kDataFile) > kDataFileCap) return false;
  std::strcpy(WordTable.text[1], kDataFile);
  return true;
}

void Fresh() {
  testsupport::ResetSession();
  SetLocalCaller();
  FinishCallerName();
  pc::dos::Delete(kDataFile);
}

// The variables hold what their types allow.
void CheckVariables() {
  for (int k = 0; k < 40; ++k)
    if (memchr(StrVars[k], 0, kStrVarSize) == nullptr) abort();
  if (ReturnStack.depth < 0 || ReturnStack.depth > kStackDepth) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzfiles::EnterScratchDir("script");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fresh();
  fuzzfiles::PutFile(kScript, data, size);

  // Pass 1: every line is checked and the labels are collected.
  int errors = 0;
  int32_t pos = 0, next = 0;
  for (;; pos = next) {
    if (ReadLineAt(pos, &next) == Read::End) break;
    if (next <= pos) abort();
    NextLinePos = next;
    if (Skipped()) continue;
    if (TokenizeLine(LineBuffer)) ++errors;
    if (WordTable.count > kMaxWords) abort();
    if (CheckLine(next)) ++errors;
  }
  if (LabelTable.count < 0 || LabelTable.count > kMaxLabels) abort();
  for (int i = 0; i < LabelTable.count; ++i) {
    int32_t at = LabelTable.entries[i].position;
    if (at < 0 || at > static_cast<int64_t>(size)) abort();
    if (memchr(LabelTable.entries[i].name, 0, sizeof LabelTable.entries[i].name) == nullptr) abort();
  }
  if (errors != 0) return 0;

  // Pass 2 from the top, as the program runs it.
  NextLinePos = 0;
  for (int executed = 0; executed < kMaxExecuted; ++executed) {
    int32_t after = NextLinePos;
    if (ReadLineAt(NextLinePos, &after) == Read::End) break;
    NextLinePos = after;
    if (Skipped()) continue;
    TokenizeLine(LineBuffer);
    if (PassedOver() || !PointFileAtScratch()) continue;
    int e = ExecuteLine(NextLinePos);
    if (e < 0 || e > kErrStackUnderflow) abort();
    if (ErrorMessage(e) == nullptr) abort();
    if (NextLinePos < 0 || NextLinePos > static_cast<int64_t>(size)) abort();
    CheckVariables();
    pc::console::Captured().clear();
    if (e != 0) break;
  }
  return 0;
}
