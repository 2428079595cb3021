// The internal commands and what each receives of its line.
#pragma once

#include <string>
#include <vector>

namespace doscmd {

// The line after the command name: rest is the text exactly as it follows
// the name (ECHO, SET and PATH read it whole); words are its blank-separated
// parts without the switches; switches the letters of /X switches, upper
// case.
struct Args {
  std::string rest;
  std::vector<std::string> words;
  std::string switches;
  bool Has(char letter) const { return switches.find(letter) != std::string::npos; }
};
Args SplitArgs(const std::string& rest);
// Whether the command has from least to most file operands; otherwise says
// "Required parameter missing" or "Too many parameters - WORD", as DOS does.
bool OperandCount(const Args& args, size_t least, size_t most);

using Command = int (*)(const Args&);
// The internal command of that name (any case), or nullptr.
Command FindCommand(const std::string& name);

int CmdBreak(const Args&);
int CmdCd(const Args&);
int CmdCls(const Args&);
int CmdCopy(const Args&);
int CmdCtty(const Args&);
int CmdDate(const Args&);
int CmdDel(const Args&);
int CmdDir(const Args&);
int CmdEcho(const Args&);
int CmdMkdir(const Args&);
int CmdPath(const Args&);
int CmdPause(const Args&);
int CmdPrompt(const Args&);
int CmdRem(const Args&);
int CmdRen(const Args&);
int CmdRmdir(const Args&);
int CmdSet(const Args&);
int CmdTime(const Args&);
int CmdType(const Args&);
int CmdVer(const Args&);

// ECHO's on/off state, which the interactive prompt follows.
bool EchoOn();
void ResetCommandState();  // tests only

}  // namespace doscmd
