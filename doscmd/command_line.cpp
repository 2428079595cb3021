// The command interpreter's command line, the split of a line into the
// command name and its arguments, the table of internal commands, and the
// run of one line with its redirection.
#include "doscmd/command_line.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "doscmd/channel.h"
#include "doscmd/commands.h"
#include "doscmd/paths.h"
#include "doscmd/redirection.h"
#include "pc/dos/dos.h"

namespace doscmd {
namespace {

struct NamedCommand {
  const char* name;
  Command run;
};

// MD and RD are the short forms of MKDIR and RMDIR.
const NamedCommand kCommands[] = {
    {"BREAK", CmdBreak}, {"CD", CmdCd},         {"CHDIR", CmdCd},   {"CLS", CmdCls},
    {"COPY", CmdCopy},   {"CTTY", CmdCtty},     {"DATE", CmdDate},  {"DEL", CmdDel},
    {"DELETE", CmdDel},  {"DIR", CmdDir},       {"ECHO", CmdEcho},  {"ERASE", CmdDel},
    {"MD", CmdMkdir},    {"MKDIR", CmdMkdir},   {"PATH", CmdPath},  {"PAUSE", CmdPause},
    {"PROMPT", CmdPrompt}, {"RD", CmdRmdir},    {"REM", CmdRem},    {"REN", CmdRen},
    {"RENAME", CmdRen},  {"RMDIR", CmdRmdir},   {"SET", CmdSet},    {"TIME", CmdTime},
    {"TYPE", CmdType},   {"VER", CmdVer},
};

bool Blank(char c) { return c == ' ' || c == '\t'; }

// "/W" is a switch; "/tmp" is a host path.
bool IsSwitch(const std::string& word, size_t at) {
  return word[at] == '/' && at + 1 < word.size() && isalpha(static_cast<unsigned char>(word[at + 1])) &&
         (at + 2 == word.size() || word[at + 2] == '/');
}

}  // namespace

Args SplitArgs(const std::string& rest) {
  Args args;
  args.rest = rest;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && Blank(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !Blank(rest[i])) ++i;
    if (i == start) break;
    std::string word = rest.substr(start, i - start);
    // Switches may stand alone or follow a name directly (DIR *.TXT/W).
    std::string plain;
    for (size_t k = 0; k < word.size();) {
      if (IsSwitch(word, k)) {
        args.switches += static_cast<char>(toupper(static_cast<unsigned char>(word[k + 1])));
        k += 2;
      } else {
        plain += word[k++];
      }
    }
    if (!plain.empty()) args.words.push_back(plain);
  }
  return args;
}

bool OperandCount(const Args& args, size_t least, size_t most) {
  if (args.words.size() < least) {
    Out("Required parameter missing\r\n");
    return false;
  }
  if (args.words.size() > most) {
    OutFormat("Too many parameters - %s\r\n", args.words[most].c_str());
    return false;
  }
  return true;
}

Command FindCommand(const std::string& name) {
  for (const NamedCommand& c : kCommands)
    if (strcasecmp(c.name, name.c_str()) == 0) return c.run;
  return nullptr;
}

int RunLine(const std::string& original) {
  std::string line = original;
  Redirection redirection;
  if (!TakeRedirections(&line, &redirection)) {
    ConsoleOut("Syntax error\r\n");
    return 1;
  }
  size_t at = 0;
  while (at < line.size() && (Blank(line[at]) || line[at] == '@')) ++at;
  if (at == line.size()) return 0;
  // The name ends at the first character that cannot be part of it, so that
  // ECHO. and CD.. and DIR/W work as on DOS.
  size_t end = at;
  while (end < line.size() && isalnum(static_cast<unsigned char>(line[end]))) ++end;
  std::string name = line.substr(at, end - at);
  Command command = name.empty() ? nullptr : FindCommand(name);
  if (!command) {
    ConsoleOut("Bad command or file name\r\n");
    return 1;
  }
  // The input is opened first: a missing input file stops the line before
  // the output file is created.
  if (redirection.hasInput && !OpenInput(redirection.input)) {
    ConsoleOut("File not found\r\n");
    CloseChannels();
    return 1;
  }
  int error = pc::dos::kOk;
  if (redirection.hasOutput && !OpenOutput(redirection.output, redirection.append, &error)) {
    ConsoleOut(CreateFailure(redirection.output));
    CloseChannels();
    return 1;
  }
  command(SplitArgs(line.substr(end)));
  CloseChannels();
  return 0;
}

int DoscmdMain(int argc, char** argv) {
  if (argc >= 2 && strcasecmp(argv[1], "/c") == 0) {
    std::string line;
    for (int i = 2; i < argc; ++i) {
      if (i > 2) line += ' ';
      line += argv[i];
    }
    return RunLine(line);
  }
  // Interactive: the prompt shows the current directory while ECHO is on.
  int status = 0;
  for (;;) {
    if (EchoOn()) {
      std::string prompt = "\r\n" + pc::dos::CurrentDir() + ">";
      ConsoleOut(prompt.c_str());
    }
    std::string line;
    if (!InLine(&line)) break;
    std::string word = line;
    while (!word.empty() && Blank(word.back())) word.pop_back();
    while (!word.empty() && Blank(word.front())) word.erase(0, 1);
    if (strcasecmp(word.c_str(), "EXIT") == 0) break;
    status = RunLine(line);
  }
  return status;
}

}  // namespace doscmd
