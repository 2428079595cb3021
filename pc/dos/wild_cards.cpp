// DOS wild cards: a name is its base and its extension, split at the last
// dot, and each part of a pattern matches its own part of the name.
#include <cctype>
#include <cstring>

#include "pc/dos/dos.h"

namespace pc::dos {
namespace {

struct Parts {
  const char* base;
  size_t baseLength;
  const char* ext;  // nullptr: no extension (no dot)
  size_t extLength;
};

Parts Split(const char* text) {
  size_t length = strlen(text);
  const char* dot = strrchr(text, '.');
  // "." and ".." are names, not extensions.
  if (!dot || strcmp(text, ".") == 0 || strcmp(text, "..") == 0) return {text, length, nullptr, 0};
  return {text, static_cast<size_t>(dot - text), dot + 1, length - static_cast<size_t>(dot - text) - 1};
}

// '*' takes the rest of the part, whatever follows it in the pattern; a '?'
// past the end of the name's part matches nothing, as DOS pads a part with
// blanks that '?' matches.
bool PartMatches(const char* p, size_t pn, const char* n, size_t nn) {
  size_t j = 0;
  for (size_t i = 0; i < pn; ++i) {
    if (p[i] == '*') return true;
    if (j == nn) {
      if (p[i] == '?') continue;
      return false;
    }
    if (p[i] != '?' && toupper(static_cast<unsigned char>(p[i])) != toupper(static_cast<unsigned char>(n[j])))
      return false;
    ++j;
  }
  return j == nn;
}

}  // namespace

bool WildMatch(const char* pattern, const char* name) {
  if (strcmp(pattern, "*") == 0) return true;
  Parts p = Split(pattern), n = Split(name);
  if (!PartMatches(p.base, p.baseLength, n.base, n.baseLength)) return false;
  // A missing extension in the pattern is an empty one.
  return PartMatches(p.ext ? p.ext : "", p.extLength, n.ext ? n.ext : "", n.extLength);
}

}  // namespace pc::dos
