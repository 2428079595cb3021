// DEL, DELETE and ERASE: ordinary files by name or wild card, with the
// question DOS asks before it empties a whole directory.
#include <strings.h>

#include <cctype>
#include <string>

#include "doscmd/channel.h"
#include "doscmd/commands.h"
#include "doscmd/paths.h"
#include "pc/dos/dos.h"

namespace doscmd {
namespace {

// *.*, *, ????????.??? and the like: every name of the directory.
bool MatchesEverything(const std::string& pattern) {
  auto wild = [](const std::string& part, size_t width) {
    if (part.empty() || part.find_first_not_of("?*") != std::string::npos) return false;
    return part.find('*') != std::string::npos || part.size() >= width;
  };
  size_t dot = pattern.rfind('.');
  if (dot == std::string::npos) return wild(pattern, std::string::npos);
  return wild(pattern.substr(0, dot), 8) && wild(pattern.substr(dot + 1), 3);
}

// Y goes on, N stops; anything else asks again. An input that ends without
// an answer is a No.
bool Confirmed() {
  Out("All files in directory will be deleted!\r\n");
  for (;;) {
    Out("Are you sure (Y/N)?");
    std::string answer;
    if (!InLine(&answer)) {
      Out("\r\n");
      return false;
    }
    size_t at = answer.find_first_not_of(" \t");
    char c = at == std::string::npos ? 0 : static_cast<char>(toupper(static_cast<unsigned char>(answer[at])));
    if (c == 'Y') return true;
    if (c == 'N') return false;
  }
}

}  // namespace

int CmdDel(const Args& args) {
  if (!OperandCount(args, 1, 1)) return 0;
  std::string dir, pattern;
  SearchPattern(args.words[0], &dir, &pattern);
  if (MatchesEverything(pattern) && !Confirmed()) return 0;
  // Names are collected first, so the search never runs while files go.
  std::vector<Entry> entries = FindAll(dir, pattern, 0);
  if (entries.empty()) {
    Out("File not found\r\n");
    return 0;
  }
  for (const Entry& e : entries) {
    std::string path = dir + e.name;
    int rc = pc::dos::Delete(path.c_str());
    if (rc == pc::dos::kAccessDenied) {
      if (entries.size() == 1)
        Out("Access denied\r\n");
      else
        OutFormat("Access denied - %s\r\n", e.name.c_str());
    }
  }
  return 0;
}

}  // namespace doscmd
