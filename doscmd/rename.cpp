// REN and RENAME: one file or, with wild cards, every match, renamed in its
// own directory by the DOS template rules.
#include <string>

#include "doscmd/channel.h"
#include "doscmd/commands.h"
#include "doscmd/paths.h"
#include "pc/dos/dos.h"

namespace doscmd {

int CmdRen(const Args& args) {
  if (!OperandCount(args, 2, 2)) return 0;
  const std::string& target = args.words[1];
  // The new name has no directory of its own: a file never moves.
  if (target.find_first_of("\\/:") != std::string::npos) {
    Out("Invalid parameter\r\n");
    return 0;
  }
  std::string dir, pattern;
  SplitPath(args.words[0], &dir, &pattern);
  std::vector<Entry> entries = FindAll(dir, pattern, 0);
  bool failed = entries.empty();
  for (const Entry& e : entries) {
    std::string renamed = ApplyTemplate(e.name, target);
    if (renamed.empty() || renamed == e.name) continue;
    std::string from = dir + e.name, to = dir + renamed;
    if (Exists(to) || pc::dos::Rename(from.c_str(), to.c_str()) != pc::dos::kOk) failed = true;
  }
  if (failed) Out("Duplicate file name or file not found\r\n");
  return 0;
}

}  // namespace doscmd
