// COPY: one file, every match of a wild card (into a directory, by a name
// template, or together into one file), and the devices CON, NUL and COMn
// as source or destination.
#include <cstring>
#include <string>

#include "doscmd/channel.h"
#include "doscmd/commands.h"
#include "doscmd/paths.h"
#include "pc/dos/dos.h"

namespace doscmd {
namespace {

constexpr char kCtrlZ = 0x1A;

// Copies one source to one destination; a device source, and every source
// of a join in text mode, ends at its first Ctrl-Z. The destination keeps
// the source's date and time, as on DOS.
bool CopyOne(const std::string& from, const std::string& to, bool append, int64_t mtime,
             bool text = false) {
  Endpoint in, out;
  int error;
  if (!OpenEndpoint(from, false, false, &in, &error)) return false;
  if (!OpenEndpoint(to, true, append, &out, &error)) {
    CloseEndpoint(&in);
    Out(CreateFailure(to));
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
  if (ok && out.device == Device::None && !append && mtime > 0) pc::dos::SetFileTime(out.handle, mtime);
  CloseEndpoint(&in);
  CloseEndpoint(&out);
  return ok;
}

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/' || path.back() == ':');
}

// The destination of a text join keeps its own text up to its first Ctrl-Z.
void CutAtCtrlZ(const std::string& path) {
  Endpoint file;
  int error;
  if (!OpenEndpoint(path, false, false, &file, &error)) return;
  char buffer[16384];
  int64_t at = 0;
  bool found = false;
  for (size_t got; !found && (got = EndpointRead(&file, buffer, sizeof buffer)) > 0;) {
    const void* z = memchr(buffer, kCtrlZ, got);
    found = z != nullptr;
    at += found ? static_cast<const char*>(z) - buffer : static_cast<int64_t>(got);
  }
  CloseEndpoint(&file);
  if (!found) return;
  int handle = -1;
  size_t put = 0;
  if (pc::dos::Open(path.c_str(), pc::dos::kAccessWrite | pc::dos::kShareDenyNone, &handle) != pc::dos::kOk) {
    Out("Access denied\r\n");
    return;
  }
  int64_t position = 0;
  // A write of nothing at the Ctrl-Z cuts the file there.
  if (pc::dos::Seek(handle, at, 0, &position) != pc::dos::kOk || pc::dos::Write(handle, "", 0, &put) != pc::dos::kOk)
    Out("Access denied\r\n");
  pc::dos::Close(handle);
}

// COPY A+B+C [D]: the sources joined into D or into A; as text (each
// source up to its first Ctrl-Z) unless /B keeps their bytes whole.
int Join(const std::string& sources, const std::string& target, bool text) {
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
      if (pc::dos::SameFile(from.c_str(), to.c_str())) {
        if (started) Out("Content of destination lost before copy\r\n");
        else if (text) CutAtCtrlZ(from);
        started = true;
        continue;
      }
      if (!CopyOne(from, to, started, 0, text)) {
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
  // Sources joined into one file are text unless /B says binary.
  bool joinText = !args.Has('B');
  if (source.find('+') != std::string::npos) return Join(source, target, joinText);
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
  // Several files into one: a join, which keeps a destination that is among
  // its sources ahead of the others instead of emptying it first.
  if (several && !toDevice && !toDirectory && !byTemplate) return Join(source, target, joinText);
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
      to = target;
    }
    if (several) OutFormat("%s\r\n", e.name.c_str());
    if (!toDevice && pc::dos::SameFile(from.c_str(), to.c_str())) {
      Out("File cannot be copied onto itself\r\n");
      continue;
    }
    if (!CopyOne(from, to, false, e.mtime)) break;
    ++copied;
  }
  OutFormat("%9d file(s) copied\r\n", copied);
  return 0;
}

}  // namespace doscmd
