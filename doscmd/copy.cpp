// COPY: one file, every match of a wild card (into a directory, by a name
// template, or together into one file), and the devices CON, NUL and COMn
// as source or destination.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "doscmd/channel.h"
#include "doscmd/commands.h"
#include "doscmd/paths.h"
#include "pc/dos.h"

namespace doscmd {
namespace {

constexpr char kCtrlZ = 0x1A;

// Copies one source to one destination; a device source ends at Ctrl-Z.
// The destination keeps the source's date and time, as on DOS.
bool CopyOne(const std::string& from, const std::string& to, bool append, int64_t mtime) {
  Endpoint in, out;
  int error;
  if (!OpenEndpoint(from, false, false, &in, &error)) return false;
  if (!OpenEndpoint(to, true, append, &out, &error)) {
    CloseEndpoint(&in);
    Out("File creation error\r\n");
    return false;
  }
  bool deviceSource = in.device != Device::None;
  bool ok = true;
  char buffer[16384];
  for (;;) {
    size_t got = EndpointRead(&in, buffer, sizeof buffer);
    if (got == 0) break;
    size_t stop = got;
    if (deviceSource)
      for (size_t i = 0; i < got; ++i)
        if (buffer[i] == kCtrlZ) {
          stop = i;
          break;
        }
    if (!EndpointWrite(&out, buffer, stop)) {
      Out("Insufficient disk space\r\n");
      ok = false;
      break;
    }
    if (stop < got) break;
  }
  bool fileTarget = out.device == Device::None;
  CloseEndpoint(&in);
  CloseEndpoint(&out);
  if (ok && fileTarget && !append && mtime > 0) {
    std::string host = pc::dos::HostPath(to.c_str());
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, host.c_str(), times, 0);
  }
  return ok;
}

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/' || path.back() == ':');
}

}  // namespace

int CmdCopy(const Args& args) {
  if (args.words.empty()) {
    Out("Required parameter missing\r\n");
    return 0;
  }
  if (args.words.size() > 2) {
    OutFormat("Too many parameters - %s\r\n", args.words[2].c_str());
    return 0;
  }
  const std::string& source = args.words[0];
  std::string target = args.words.size() > 1 ? args.words[1] : "";
  int com;

  // A device as the source: COPY CON NOTE.TXT.
  if (DeviceName(source, &com) != Device::None) {
    if (target.empty()) {
      Out("File cannot be copied onto itself\r\n");
      Out("        0 file(s) copied\r\n");
      return 0;
    }
    std::string to = target;
    if (IsDirectory(to) && DeviceName(to, &com) == Device::None) to += "\\" + source;
    int copied = CopyOne(source, to, false, 0) ? 1 : 0;
    OutFormat("%9d file(s) copied\r\n", copied);
    return 0;
  }

  std::string dir, pattern;
  SearchSpec(source, &dir, &pattern);
  std::vector<Entry> entries = FindAll(dir, pattern, 0);
  if (entries.empty()) {
    OutFormat("File not found - %s\r\n", source.c_str());
    Out("        0 file(s) copied\r\n");
    return 0;
  }
  bool several = HasWildCards(source) || entries.size() > 1 || pattern == "*.*";
  bool toDevice = !target.empty() && DeviceName(target, &com) != Device::None;
  bool toDirectory = !toDevice && (target.empty() || EndsInSeparator(target) || IsDirectory(target));
  bool byTemplate = !toDevice && !toDirectory && HasWildCards(target);
  std::string targetDir;
  if (toDirectory) {
    targetDir = target;
    if (!targetDir.empty() && !EndsInSeparator(targetDir)) targetDir += "\\";
  } else if (byTemplate) {
    std::string name;
    SplitSpec(target, &targetDir, &name);
    target = name;
  }

  int copied = 0;
  bool first = true;
  for (const Entry& e : entries) {
    std::string from = dir + e.name;
    std::string to;
    if (toDevice) {
      to = target;
    } else if (toDirectory) {
      to = targetDir + e.name;
    } else if (byTemplate) {
      to = targetDir + ApplyTemplate(e.name, target);
    } else {
      to = target;  // several sources into one file: they are joined
    }
    if (several) OutFormat("%s\r\n", e.name.c_str());
    if (!toDevice && SameFileKey(from) == SameFileKey(to)) {
      Out("File cannot be copied onto itself\r\n");
      continue;
    }
    bool join = !toDevice && !toDirectory && !byTemplate && !first;
    if (!CopyOne(from, to, join, e.mtime)) break;
    if (!join) ++copied;
    first = false;
  }
  OutFormat("%9d file(s) copied\r\n", copied);
  return 0;
}

}  // namespace doscmd
