// SET, PATH and PROMPT: the environment of this command interpreter (a
// change lasts until it ends, as with COMMAND /C).
#include <cctype>
#include <string>

#include "doscmd/channel.h"
#include "doscmd/commands.h"
#include "pc/dos/dos.h"

namespace doscmd {
namespace {

std::string LeadTrimmed(const std::string& text) {
  size_t a = text.find_first_not_of(" \t");
  return a == std::string::npos ? "" : text.substr(a);
}

std::string TailTrimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

}  // namespace

// Values are taken byte for byte: ; & | ` $( have no meaning here.
int CmdSet(const Args& args) {
  std::string text = LeadTrimmed(args.rest);
  if (text.empty()) {
    for (const char* const* e = pc::dos::Environment(); *e; ++e) OutFormat("%s\r\n", *e);
    return 0;
  }
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    Out("Syntax error\r\n");
    return 0;
  }
  std::string name = text.substr(0, eq);
  for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  std::string value = text.substr(eq + 1);
  pc::dos::SetEnv(name.c_str(), value.empty() ? nullptr : value.c_str());
  return 0;
}

int CmdPath(const Args& args) {
  std::string text = TailTrimmed(LeadTrimmed(args.rest));
  if (!text.empty() && text[0] == '=') text = LeadTrimmed(text.substr(1));
  if (text.empty()) {
    const char* path = pc::dos::GetEnv("PATH");
    if (path && *path)
      OutFormat("PATH=%s\r\n", path);
    else
      Out("No Path\r\n");
    return 0;
  }
  pc::dos::SetEnv("PATH", text == ";" ? nullptr : text.c_str());
  return 0;
}

int CmdPrompt(const Args& args) {
  std::string text = LeadTrimmed(args.rest);
  pc::dos::SetEnv("PROMPT", text.empty() ? nullptr : text.c_str());
  return 0;
}

}  // namespace doscmd
