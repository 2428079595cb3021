// MD, RD and CD: make, remove and change directories.
#include <cstdint>
#include <string>

#include "doscmd/channel.h"
#include "doscmd/commands.h"
#include "doscmd/paths.h"
#include "pc/dos/dos.h"

namespace doscmd {

int CmdMkdir(const Args& args) {
  if (!OperandCount(args, 1, SIZE_MAX)) return 0;
  if (pc::dos::MakeDir(args.words[0].c_str()) != pc::dos::kOk) Out("Unable to create directory\r\n");
  return 0;
}

int CmdRmdir(const Args& args) {
  if (!OperandCount(args, 1, SIZE_MAX)) return 0;
  if (pc::dos::RemoveDir(args.words[0].c_str()) != pc::dos::kOk)
    Out("Invalid path, not directory,\r\nor directory not empty\r\n");
  return 0;
}

// Each drive has its own current directory: CD X: shows drive X's, CD
// X:\DIR sets it and stays on the current drive. The change outlasts this
// interpreter: the program that ran it goes on in it.
int CmdCd(const Args& args) {
  const std::string path = args.words.empty() ? "" : args.words[0];
  if (path.empty()) {
    OutFormat("%s\r\n", pc::dos::CurrentDir().c_str());
    return 0;
  }
  if (path.size() == 2 && path[1] == ':') {
    if (!IsDirectory(path + "\\"))
      Out("Invalid drive specification\r\n");
    else
      OutFormat("%s\r\n", pc::dos::CurrentDir(path[0]).c_str());
    return 0;
  }
  if (pc::dos::ChangeDir(path.c_str()) != pc::dos::kOk) Out("Invalid directory\r\n");
  return 0;
}

}  // namespace doscmd
