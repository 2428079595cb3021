// DOS command pass-through: a line that is not a "$" command runs as a DOS
// internal command through the command interpreter, redirected to the
// caller's device, or as a program found through the PathTable, with the
// serial port and the timer handed back around it.
#include "interp/passthrough.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "caller/caller_record.h"
#include "caller/text_case.h"
#include "console/node_config.h"
#include "console/output.h"
#include "console/session_clock.h"
#include "interp/command_line.h"
#include "interp/tokenizer.h"
#include "interp/variables.h"
#include "pc/dos/dos_door.h"
#include "pc/dos/process.h"
#include "pc/sysop/monitor_server.h"
#include "pc/sysop/session_log.h"

namespace {

// The internal command names that go to the command interpreter.
const char* const kInternalNames[] = {
    "BREAK", "CD",    "CHDIR", "CLS",   "COPY",   "CTTY", "DATE",   "DEL",
    "DELETE", "DIR",  "ECHO",  "ERASE", "MKDIR",  "PATH", "PAUSE",  "PROMPT",
    "REM",   "REN",   "RENAME", "RMDIR", "SET",   "TIME", "TYPE",   "VER",
};

constexpr int kTooManyWords = 1;  // ErrorCode of a line with more than 32 words

// Every word at its longest with its blank: the command text can never be
// longer, so nothing is written beyond it.
constexpr size_t kCommandSize = kMaxWords * kWordSize + 1;
// The text, a blank, ">", the device, " <" and the device again.
constexpr size_t kRedirectedSize = kCommandSize + 2 * sizeof PortDevice + 4;

struct PassthroughState {
  char command[kCommandSize];
  char shown[kCommandSize];  // the command without its last blank
  char redirected[kRedirectedSize];
};
PassthroughState state;

bool IsInternal(const char* word) {
  const char* upper = UpperCopy(word);
  for (const char* name : kInternalNames)
    if (strcmp(upper, name) == 0) return true;
  return false;
}

void Append(size_t* used, const char* text) {
  if (*used + 2 > sizeof state.command) return;
  size_t n = strlen(text);
  size_t room = sizeof state.command - 2 - *used;
  if (n > room) n = room;
  memcpy(state.command + *used, text, n);
  *used += n;
  state.command[(*used)++] = ' ';
  state.command[*used] = 0;
}

// Step 1: the command text from the words, with "#" words as their numbers
// and "%" words as the text of their string variable; the first word that
// does not resolve ends the line with its code.
int BuildCommandText() {
  size_t used = 0;
  state.command[0] = 0;
  for (int k = 0; k < WordTable.count; ++k) {
    const char* word = Word(k);
    if (word[0] == '#') {
      int16_t value = 0;
      if (int rc = NumValue(word, &value)) return rc;
      char number[8];
      snprintf(number, sizeof number, "%d", value);
      Append(&used, number);
    } else if (word[0] == '%') {
      int slot = 0;
      if (int rc = StrVarIndex(word, &slot)) return rc;
      Append(&used, StrVars[slot]);
    } else {
      Append(&used, word);
    }
  }
  return 0;
}

// A program is tried with each PathTable entry in front of its name, the
// empty entry (the current directory) first, until one starts. The name as
// the line gives it is a DOS path; PATH's directories are the sysop's own.
void RunProgram() {
  int error = 0;
  ErrorValue = -1;
  // A program that ran ends the search whatever it gave: a DOS program under
  // the emulator may give -1 without an error.
  for (int i = 0; i < PathCount && ErrorValue == -1 && (i == 0 || error != 0); ++i) {
    if (PathTable[i][0] == 0) {
      ErrorValue = static_cast<int16_t>(pc::dos::Spawn(Word(0), WordTable.refs, &error));
    } else {
      ErrorValue = static_cast<int16_t>(pc::dos::SpawnFromPath(PathTable[i], Word(0), WordTable.refs, &error));
    }
  }
}

int RunInternal() {
  snprintf(state.redirected, sizeof state.redirected, "%s >%s <%s", state.command, PortDevice, PortDevice);
  int error = 0;
  int status = pc::dos::RunCommandLine(state.redirected, &error);
  ErrorValue = static_cast<int16_t>(error);
  return status;
}

int BuildAndRun() {
  if (int rc = BuildCommandText()) return rc;
  size_t length = strlen(state.command);
  while (length > 0 && state.command[length - 1] == ' ') --length;
  memcpy(state.shown, state.command, length);
  state.shown[length] = 0;
  // More than 32 words cannot form an argument list; running only some of
  // them could change what the line does, so it is refused.
  if (TokenizeLine(state.command) != 0 || WordTable.count > kMaxWords - 1) return kTooManyWords;
  WordTable.refs[WordTable.count] = nullptr;
  if (WordTable.count == 0) return 0;
  // The text is split again above; what the sysop sees is the line as built.
  std::string shown = state.shown;
  pc::monitor::ShowDosLine(shown.c_str());
  int result = 0;
  int status;
  if (IsInternal(Word(0))) {
    result = status = RunInternal();
  } else {
    RunProgram();
    status = ErrorValue;
  }
  pc::monitor::ShowDosLine(nullptr);
  for (const std::string& note : pc::dos::TakeDoorNotes())
    pc::sessionlog::Event("emulator \"" + pc::sessionlog::Quoted(note.c_str()) + "\"");
  pc::sessionlog::Event("dos " + std::to_string(status) + " \"" + pc::sessionlog::Quoted(shown.c_str()) + "\"");
  DrawStatusLine();
  SetCursor(0, 23);
  return result;
}

}  // namespace

int RunDosLine() {
  // A DOS program's port is the caller's line, or the local console; the
  // sysop sees its bytes while snooping.
  pc::dos::SetDoorLine(ActivePort, ActivePort == 0 || CallerRecord.sysopSnoop);
  ReleasePort();
  UnhookTimer();
  int result = BuildAndRun();
  HookTimer();
  // The session counts as local here, so no serial output is waited for.
  Delay(5);
  ReacquirePort();
  return result;
}
