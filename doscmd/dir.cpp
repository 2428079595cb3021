// DIR: the listing with its volume and directory header, one line per entry
// (or five names a line with /W, bare names with /B), and the totals.
#include <cstdio>
#include <string>

#include "doscmd/channel.h"
#include "doscmd/commands.h"
#include "doscmd/paths.h"
#include "pc/dos/dos.h"

namespace doscmd {
namespace {

// Thousands separated by commas, as DOS shows byte counts in the totals.
std::string Grouped(uint64_t value) {
  std::string digits = std::to_string(value), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The 8.3 columns for a name that fits them; a longer host name is shown
// whole and pushes the columns right.
std::string NameColumns(const std::string& name) {
  char buffer[32];
  size_t dot = name.rfind('.');
  std::string base = name, ext;
  if (dot != std::string::npos && dot > 0) {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  if (name == "." || name == "..") {
    base = name;
    ext.clear();
  }
  if (base.size() <= 8 && ext.size() <= 3) {
    snprintf(buffer, sizeof buffer, "%-8s %-3s", base.c_str(), ext.c_str());
    return buffer;
  }
  return name.size() < 12 ? name + std::string(12 - name.size(), ' ') : name;
}

std::string Stamp(int64_t mtime) {
  pc::dos::DateTime local = pc::dos::FileDateTime(mtime);
  int hour = local.hour % 12 == 0 ? 12 : local.hour % 12;
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%02d-%02d-%02d  %2d:%02d%c", local.month, local.day, local.year % 100, hour,
           local.minute, local.hour < 12 ? 'a' : 'p');
  return buffer;
}

}  // namespace

int CmdDir(const Args& args) {
  bool wide = args.Has('W'), bare = args.Has('B');
  std::string given = args.words.empty() ? "" : args.words[0];
  std::string dir, pattern;
  SearchPattern(given, &dir, &pattern);
  // DIR NAME lists NAME.* as well, as DOS fills in a missing extension.
  if (pattern.find('.') == std::string::npos) pattern += ".*";

  std::string full = FullDirectory(dir);
  if (!bare) {
    char drive = full.empty() ? pc::dos::CurrentDrive() : full[0];
    pc::dos::DiskSpace disk;
    pc::dos::GetDiskSpace(dir.c_str(), &disk);
    unsigned long serial = disk.serial;
    OutFormat(" Volume in drive %c has no label\r\n", drive);
    OutFormat(" Volume Serial Number is %04lX-%04lX\r\n", serial >> 16, serial & 0xFFFF);
    OutFormat(" Directory of %s\r\n\r\n", full.empty() ? (dir.empty() ? "." : dir.c_str()) : full.c_str());
  }
  std::vector<Entry> entries;
  if (!full.empty()) entries = FindAll(dir, pattern, pc::dos::kAttrDirectory);
  if (entries.empty()) {
    Out("File not found\r\n");
    return 0;
  }

  uint64_t bytes = 0;
  int shown = 0, column = 0;
  for (const Entry& e : entries) {
    bool isDir = e.attributes & pc::dos::kAttrDirectory;
    if (bare) {
      if (e.name == "." || e.name == "..") continue;
      OutFormat("%s\r\n", e.name.c_str());
      continue;
    }
    ++shown;
    if (!isDir) bytes += e.size;
    if (wide) {
      // Columns of 16; a longer host name keeps one blank after it.
      std::string cell = isDir ? "[" + e.name + "]" : e.name;
      cell += std::string(cell.size() < 16 ? 16 - cell.size() : 1, ' ');
      Out(cell.c_str());
      if (++column == 5) {
        Out("\r\n");
        column = 0;
      }
      continue;
    }
    std::string size = isDir ? " <DIR>    " : std::to_string(e.size);
    if (!isDir && size.size() < 10) size = std::string(10 - size.size(), ' ') + size;
    OutFormat("%s%s %s\r\n", NameColumns(e.name).c_str(), size.c_str(), Stamp(e.mtime).c_str());
  }
  if (bare) return 0;
  if (wide && column != 0) Out("\r\n");
  pc::dos::DiskSpace disk;
  pc::dos::GetDiskSpace(dir.c_str(), &disk);
  uint64_t free = disk.freeBytes;
  OutFormat("%9d file(s) %14s bytes\r\n", shown, Grouped(bytes).c_str());
  OutFormat("%32s bytes free\r\n", Grouped(free).c_str());
  return 0;
}

}  // namespace doscmd
