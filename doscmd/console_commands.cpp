// ECHO, CLS, PAUSE, REM, VER, BREAK and CTTY: the commands that only talk.
#include <strings.h>

#include <string>

#include "doscmd/channel.h"
#include "doscmd/commands.h"

namespace doscmd {
namespace {

struct ConsoleCommandState {
  bool echo = true;
  bool breakOn = false;
};
ConsoleCommandState state;

std::string Trimmed(const std::string& text) {
  size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = text.find_last_not_of(" \t");
  return text.substr(a, b - a + 1);
}

}  // namespace

bool EchoOn() { return state.echo; }
void ResetCommandState() { state = ConsoleCommandState(); }

// ECHO drops the one delimiter after its name and shows the rest as it is;
// ECHO. and its kin show an empty line, ECHO alone the state.
int CmdEcho(const Args& args) {
  const std::string& rest = args.rest;
  std::string text = rest.empty() ? "" : rest.substr(1);
  bool lineDelimiter = !rest.empty() && rest[0] != ' ' && rest[0] != '\t';
  std::string word = Trimmed(text);
  if (rest.empty() || (!lineDelimiter && word.empty())) {
    Out(state.echo ? "ECHO is on\r\n" : "ECHO is off\r\n");
  } else if (!lineDelimiter && strcasecmp(word.c_str(), "ON") == 0) {
    state.echo = true;
  } else if (!lineDelimiter && strcasecmp(word.c_str(), "OFF") == 0) {
    state.echo = false;
  } else {
    Out(text.data(), text.size());
    Out("\r\n");
  }
  return 0;
}

// The screen is cleared as ANSI.SYS clears it, on the caller's terminal too.
int CmdCls(const Args&) {
  Out("\x1b[2J\x1b[H");
  return 0;
}

int CmdPause(const Args&) {
  Out("Press any key to continue . . .");
  InKey();
  Out("\r\n");
  return 0;
}

int CmdRem(const Args&) { return 0; }

int CmdVer(const Args&) {
  Out("\r\nVYX doscmd Version 2.10\r\n\r\n");
  return 0;
}

int CmdBreak(const Args& args) {
  if (args.words.empty()) {
    Out(state.breakOn ? "BREAK is on\r\n" : "BREAK is off\r\n");
  } else if (strcasecmp(args.words[0].c_str(), "ON") == 0) {
    state.breakOn = true;
  } else if (strcasecmp(args.words[0].c_str(), "OFF") == 0) {
    state.breakOn = false;
  } else {
    Out("Must specify ON or OFF\r\n");
  }
  return 0;
}

// The console device stays where the door put it; the command is accepted so
// that lines written for DOS run.
int CmdCtty(const Args& args) {
  if (args.words.empty()) Out("Required parameter missing\r\n");
  return 0;
}

}  // namespace doscmd
