// Command line and run modes: the banner, the PathTable, direct mode, the
// two passes over a script.
#include "interp/command_line.h"

#include <cstdio>
#include <cstring>

#include "console/node_config.h"
#include "console/output.h"
#include "console/session_clock.h"
#include "interp/checker.h"
#include "interp/commands.h"
#include "interp/executor.h"
#include "interp/script_check.h"
#include "interp/script_file.h"
#include "interp/session.h"
#include "interp/tokenizer.h"
#include "interp/trace.h"
#include "interp/variables.h"
#include "pc/dos/dos.h"
#include "pc/local/local_console.h"
#include "pc/machine/machine.h"
#include "pc/machine/program_exit.h"
#include "pc/sysop/session_log.h"

char PathTable[kPathEntries][kPathSize];
int16_t PathCount;
char LineBuffer[129];

namespace {

constexpr int kLineMax = 128;  // characters of a direct-mode line
constexpr int kLastArgWord = 39;

struct CommandLineState {
  char scriptPath[4096] = {};
};
CommandLineState S;

void Banner() {
  const char rule[] = "============================\r\n";
  SendText("\r\n");
  SendText("%s", rule);
  SendText("YEX - Extended Batch Language\r\n");
  SendText("       Remote Version\r\n");
  SendText("%s", rule);
  SendText("        Version 2.10\r\n");
}

}  // namespace

// Entry 0 is the current directory. An element longer than an entry keeps
// its first 255 characters, so the backslash always fits behind it.
void BuildPathTable() {
  PathCount = 1;
  PathTable[0][0] = 0;
  const char* path = pc::dos::GetEnv("PATH");
  if (path) {
    int length = 0;
    for (const char* p = path;; ++p) {
      if (*p == ';' || *p == 0) {
        PathTable[PathCount][length] = 0;
        length = 0;
        if (++PathCount == kPathEntries || *p == 0) break;
      } else if (length < kPathSize - 2) {
        PathTable[PathCount][length++] = *p;
      }
    }
  }
  for (int i = 1; i < PathCount; ++i) {
    size_t n = std::strlen(PathTable[i]);
    if (n > 0 && PathTable[i][n - 1] != '\\') std::strcpy(PathTable[i] + n, "\\");
  }
}

namespace {

void SetArgument(int slot, const char* word) {
  StoreStr(slot, word);
  NumVars[slot] = TextToNumber(word);
}

void SetCount(int count) {
  std::snprintf(StrVars[0], kStrVarSize, "%d", count);
  NumVars[0] = static_cast<int16_t>(count > 40 ? 40 : count);
}

// The script is found again by its absolute path for every line of pass 2,
// so a CD on a DOS line never loses it.
int Opened(int handle) {
  pc::dos::AbsolutePath(S.scriptPath, S.scriptPath, sizeof S.scriptPath);
  return handle;
}

int OpenScript(const char* name) {
  int handle = -1;
  std::snprintf(S.scriptPath, sizeof S.scriptPath, "%s.YEX", name);
  if (pc::dos::OpenConfigured(S.scriptPath, pc::dos::kAccessRead, &handle) == pc::dos::kOk) return Opened(handle);
  const char* yex = pc::dos::GetEnv("YEX");
  if (!yex) return -1;
  size_t n = std::strlen(yex);
  const char* slash = (n > 0 && yex[n - 1] == '\\') ? "" : "\\";
  std::snprintf(S.scriptPath, sizeof S.scriptPath, "%s%s%s.YEX", yex, slash, name);
  if (pc::dos::OpenConfigured(S.scriptPath, pc::dos::kAccessRead, &handle) == pc::dos::kOk) return Opened(handle);
  return -1;
}

[[noreturn]] void CantOpen() {
  BeginEndMessage();
  SendText("%s", kCantOpenInput);
  pc::ExitProgram(-1);
}

// Pass 2: no file is open while a line runs.
[[noreturn]] void RunScript() {
  NextLinePos = 0;
  for (int16_t lineNumber = 1;; ++lineNumber) {
    int handle = -1;
    if (pc::dos::ReopenConfigured(S.scriptPath, &handle) != pc::dos::kOk) CantOpen();
    int32_t pos = NextLinePos, next = NextLinePos;
    LineRead r = ReadLineAt(handle, pos, &next);
    pc::dos::Close(handle);
    if (r == LineRead::Failed) CantOpen();
    if (r == LineRead::End) break;
    NextLinePos = next;
    if (SkippedLine()) continue;
    // Pass 1 proved every line, unless the file has changed since: a line
    // that no longer splits is not run cut short.
    int e = TokenizeLine(LineBuffer);
    bool traced = Tracing();
    if (traced) TraceLineBegins(pos, next);
    if (e == 0) e = ExecuteLine(NextLinePos);
    if (traced) TraceLineEnds();
    if (e) {
      BeginEndMessage();
      SendText("\r\n*** YEX run error (%d): ", lineNumber);
      PrintError(e);
      pc::ExitProgram(-1);
    }
  }
  pc::ExitProgram(0);
}

[[noreturn]] void ScriptMode(int argc, char** argv) {
  const char* name = argv[2] + 1;
  ClearVariables();
  for (int k = 3; k < argc && k <= kLastArgWord; ++k) SetArgument(k - 1, argv[k]);
  SetCount(argc - 3);
  ErrorValue = 0;
  int handle = OpenScript(name);
  if (handle < 0) CantOpen();
  int errors = CheckScript(handle, Tracing() ? TraceLineWatcher() : nullptr);
  pc::dos::Close(handle);
  if (errors < 0) CantOpen();
  if (errors != 0) {
    BeginEndMessage();
    ShowFaultCount(errors);
    pc::ExitProgram(-1);
  }
  RunScript();
}

// The words form one line; a line longer than the LineBuffer is cut at 128
// characters.
[[noreturn]] void DirectMode(int argc, char** argv) {
  ErrorValue = 0;
  ClearVariables();
  for (int k = 2; k < argc && k <= kLastArgWord; ++k) SetArgument(k, argv[k]);
  SetCount(argc > 2 ? argc - 2 : 0);
  size_t n = 0;
  LineBuffer[0] = 0;
  for (int k = 2; k < argc; ++k) {
    for (const char* p = argv[k]; *p && n < kLineMax; ++p) LineBuffer[n++] = *p;
    if (n < kLineMax) LineBuffer[n++] = ' ';
  }
  LineBuffer[n] = 0;
  if (LineBuffer[0] == ';' || LineBuffer[0] == '\n') pc::ExitProgram(0);
  int e = TokenizeLine(LineBuffer);
  if (e == 0) e = CheckLine(0);
  if (e) {
    BeginEndMessage();
    SendText("\r\n*** YEX syntax error (0): ");
    PrintError(e);
    SendText("\r\n*** YEX run error (0): 1 syntax errors found");
    pc::ExitProgram(-1);
  }
  NextLinePos = 0;
  bool traced = Tracing();
  if (traced) TraceLineBegins(0, 0);
  int run = ExecuteLine(NextLinePos);
  if (traced) TraceLineEnds();
  if (run) {
    BeginEndMessage();
    SendText("\r\n*** YEX run error (0): ");
    PrintError(run);
    pc::ExitProgram(-1);
  }
  pc::ExitProgram(0);
}

}  // namespace

int32_t NextLinePos;

int VyxMain(int argc, char** argv) {
  if (argc < 2) {
    pc::StartConsole();
    Banner();
    pc::Exit(0);
  }
  BuildPathTable();
  int16_t node = TextToNumber(argv[1]);
  pc::sessionlog::Start(node);
  bool script = argc >= 3 && argv[2][0] == '@';
  StartTrace(node, script ? argv[2] + 1 : "");
  StartSession(node, script ? argv[2] + 1 : "");
  if (script) ScriptMode(argc, argv);
  DirectMode(argc, argv);
}
