// File names as the commands take them: directory part and name
// part, wild cards, and the names a directory search finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace doscmd {

bool HasWildCards(const std::string& text);
bool IsDirectory(const std::string& path);
bool Exists(const std::string& path);
// What a failed create or open for writing says: "Access denied" for a
// read-only file, as on DOS, else "File creation error".
const char* CreateFailure(const std::string& path);

// Splits a file name into the directory text (empty, or ending in
// a separator or a drive colon) and the name.
void SplitPath(const std::string& given, std::string* dir, std::string* name);
// A name that is a directory stands for all of its files.
// Gives the directory text and the name pattern.
void SearchPattern(const std::string& given, std::string* dir, std::string* pattern);

struct Entry {
  std::string name;
  uint8_t attributes = 0;
  uint64_t size = 0;
  int64_t mtime = 0;
};
// Every entry of dir matching the pattern with the DOS attribute mask,
// collected before anything changes the directory, sorted by name.
std::vector<Entry> FindAll(const std::string& dir, const std::string& pattern, uint8_t mask);

// The full DOS form of a directory ("C:\BBS\FILES"), or "" when it does not
// exist.
std::string FullDirectory(const std::string& dir);

// DOS wild-card renaming: the name that the template gives for a name
// (REN *.TXT *.BAK; COPY *.TXT *.OLD).
std::string ApplyTemplate(const std::string& name, const std::string& pattern);

}  // namespace doscmd
