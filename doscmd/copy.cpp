// COPY: one file, every match of a wild card (into a directory, by a name
// template, or together into one file), and the devices CON, NUL and COMn
// as source or destination.
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "doscmd/channel.h"
#include "doscmd/commands.h"
#include "doscmd/paths.h"
#include "pc/dos.h"

namespace doscmd {
namespace {

constexpr char kCtrlZ = 0x1A;

// Copies one source to one destination; a device source, and every source
// of a join (which DOS copies as text), ends at Ctrl-Z. The destination
// keeps the source's date and time, as on DOS.
bool CopyOne(const std::string& from, const std::string& to, bool append, int64_t mtime,
             bool text = false) {
  Endpoint in, out;
  int error;
  if (!OpenEndpoint(from, false, false, &in, &error)) return false;
  if (!OpenEndpoint(to, true, append, &out, &error)) {
    CloseEndpoint(&in);
    Out("File creation error\r\n");
    return false;
  }
  bool deviceSource = text || in.device != Device::None;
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

void CutAtCtrlZ(const std::string& path) {
  Endpoint file;
  int error;
  if (!OpenEndpoint(path, false, false, &file, &error)) return;
  char buffer[16384];
  off_t at = 0;
  bool found = false;
  for (size_t got; !found && (got = EndpointRead(&file, buffer, sizeof buffer)) > 0;) {
    const void* z = memchr(buffer, kCtrlZ, got);
    found = z != nullptr;
    at += found ? static_cast<const char*>(z) - buffer : static_cast<off_t>(got);
  }
  CloseEndpoint(&file);
  if (found && truncate(pc::dos::HostPath(path.c_str()).c_str(), at) != 0) Out("Access denied\r\n");
}

// COPY A+B+C [D]: the sources joined, as text, into D or into A.
int Join(const std::string& sources, const std::string& target) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t plus; (plus = sources.find('+', start)) != std::string::npos; start = plus + 1)
    if (plus > start) parts.push_back(sources.substr(start, plus - start));
  if (start < sources.size()) parts.push_back(sources.substr(start));
  if (parts.empty()) {
    Out("Required parameter missing\r\n");
    return 0;
  }
  std::string to = target.empty() ? parts[0] : target;
  if (IsDirectory(to)) to += "\\" + parts[0];
  std::string toKey = SameFileKey(to);
  bool started = false, any = false;
  for (const std::string& part : parts) {
    std::string dir, pattern;
    SearchPattern(part, &dir, &pattern);
    for (const Entry& e : FindAll(dir, pattern, 0)) {
      std::string from = dir + e.name;
      OutFormat("%s\r\n", from.c_str());
      any = true;
      // The destination among the sources: the others are added to it,
      // after its text (which ends at its first Ctrl-Z).
      if (SameFileKey(from) == toKey) {
        if (started) Out("Content of destination lost before copy\r\n");
        else CutAtCtrlZ(from);
        started = true;
        continue;
      }
      if (!CopyOne(from, to, started, 0, true)) {
        OutFormat("%9d file(s) copied\r\n", 0);
        return 0;
      }
      started = true;
    }
  }
  if (!any) OutFormat("File not found - %s\r\n", parts[0].c_str());
  OutFormat("%9d file(s) copied\r\n", any ? 1 : 0);
  return 0;
}

}  // namespace

int CmdCopy(const Args& args) {
  if (args.words.empty()) {
    Out("Required parameter missing\r\n");
    return 0;
  }
  // A + may stand apart from the names it joins: COPY A + B C.
  std::vector<std::string> words;
  for (const std::string& w : args.words) {
    if (!words.empty() && (w[0] == '+' || words.back().back() == '+'))
      words.back() += w;
    else
      words.push_back(w);
  }
  if (words.size() > 2) {
    OutFormat("Too many parameters - %s\r\n", words[2].c_str());
    return 0;
  }
  const std::string& source = words[0];
  std::string target = words.size() > 1 ? words[1] : "";
  if (source.find('+') != std::string::npos) return Join(source, target);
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
  SearchPattern(source, &dir, &pattern);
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
    SplitPath(target, &targetDir, &name);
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
