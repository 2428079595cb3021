// File names: directory and name parts, searches, full directory
// names and wild-card templates.
#include "doscmd/paths.h"

#include <strings.h>

#include <algorithm>

#include "pc/dos/dos.h"

namespace doscmd {

bool HasWildCards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool IsDirectory(const std::string& path) {
  uint8_t attributes = 0;
  return pc::dos::GetAttributes(path.c_str(), &attributes) == pc::dos::kOk &&
         (attributes & pc::dos::kAttrDirectory);
}

bool Exists(const std::string& path) {
  uint8_t attributes = 0;
  return pc::dos::GetAttributes(path.c_str(), &attributes) == pc::dos::kOk;
}

// The attributes are looked up only after the create has failed, so a path that does not exist, or
// a directory with its read-only bit set, falls through to the general message.
const char* CreateFailure(const std::string& path) {
  uint8_t attributes = 0;
  bool readOnly = pc::dos::GetAttributes(path.c_str(), &attributes) == pc::dos::kOk &&
                  (attributes & pc::dos::kAttrReadOnly) && !(attributes & pc::dos::kAttrDirectory);
  return readOnly ? "Access denied\r\n" : "File creation error\r\n";
}

void SplitPath(const std::string& given, std::string* dir, std::string* name) {
  // The separator stays with the directory part, so dir + name always gives back the input:
  // "A\B.TXT" splits into "A\" and "B.TXT".
  size_t cut = given.find_last_of("\\/");
  // A drive colon counts only when there is no separator: "C:B.TXT" gives "C:" and "B.TXT".
  if (cut == std::string::npos && given.size() >= 2 && given[1] == ':') cut = 1;
  if (cut == std::string::npos) {
    dir->clear();
    *name = given;
  } else {
    *dir = given.substr(0, cut + 1);
    *name = given.substr(cut + 1);
  }
}

void SearchPattern(const std::string& given, std::string* dir, std::string* pattern) {
  std::string name;
  SplitPath(given, dir, &name);
  if (name.empty()) {
    *pattern = "*.*";
  } else if (!HasWildCards(given) && IsDirectory(given)) {
    *dir = given + "\\";
    *pattern = "*.*";
  } else {
    *pattern = name;
  }
}

// Nothing is put between dir and pattern, so dir must be empty or end in a separator or colon. A
// search that fails gives an empty list, just like one without matches.
std::vector<Entry> FindAll(const std::string& dir, const std::string& pattern, uint8_t mask) {
  std::vector<Entry> entries;
  std::string search = dir + pattern;
  pc::dos::FindData find;
  for (int rc = pc::dos::FindFirst(search.c_str(), mask, &find); rc == pc::dos::kOk;
       rc = pc::dos::FindNext(&find)) {
    entries.push_back({find.name, find.attributes, find.size, find.mtime});
  }
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    // Names that differ only in case are ordered by their bytes, which keeps the listing order
    // fixed.
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return entries;
}

std::string FullDirectory(const std::string& dir) {
  if (dir.empty()) return pc::dos::CurrentDir();
  return IsDirectory(dir) ? pc::dos::FullPath(dir.c_str()) : "";
}

namespace {

// The last dot divides the name, but a leading dot does not: "A.B.C" gives "A.B" and "C", while
// ".RC" is all base.
void SplitName(const std::string& name, std::string* base, std::string* ext, bool* dot) {
  size_t cut = name.rfind('.');
  *dot = cut != std::string::npos && cut > 0;
  *base = *dot ? name.substr(0, cut) : name;
  *ext = *dot ? name.substr(cut + 1) : "";
}

// Works by position: a letter replaces the one in its place, ? keeps it (or adds nothing past the
// end), and * keeps the rest and ends the pattern. "REPORT" with "NEW*" gives "NEWORT".
std::string Fill(const std::string& part, const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') {
      if (i < part.size()) out += part.substr(i);
      break;
    }
    if (pattern[i] == '?') {
      if (i < part.size()) out += part[i];
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

std::string ApplyTemplate(const std::string& name, const std::string& pattern) {
  // Without this case a lone * would have no extension part, and NOTE.TXT would become NOTE.
  if (pattern == "*") return name;
  std::string base, ext, pbase, pext;
  bool dot, pdot;
  SplitName(name, &base, &ext, &dot);
  SplitName(pattern, &pbase, &pext, &pdot);
  if (pattern.size() > 0 && pattern[0] == '.') pbase.clear();
  std::string out = Fill(base, pbase);
  if (pdot) {
    std::string e = Fill(ext, pext);
    // An empty extension takes its dot along: README with *.* stays README.
    if (!e.empty()) out += "." + e;
  }
  return out;
}

}  // namespace doscmd
