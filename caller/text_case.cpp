// Letter case of DOS text.
#include "caller/text_case.h"

#include <cstddef>

namespace {
// Shared by all UpperCopy calls: a result lasts until the next call overwrites it.
char upper[129];
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool BeginsNoCase(const char* text, const char* word) {
  // A text shorter than word mismatches at its terminator, so nothing beyond it is read.
  for (; *word != '\0'; ++text, ++word) {
    if (Upper(*text) != Upper(*word)) return false;
  }
  return true;
}

bool SameWord(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (Upper(*a) != Upper(*b)) return false;
  }
  // True only when both ended together.
  return *a == *b;
}

const char* UpperCopy(const char* text) {
  size_t n = 0;
  for (; text[n] && n < sizeof upper - 1; ++n) upper[n] = Upper(text[n]);
  upper[n] = 0;
  return upper;
}
