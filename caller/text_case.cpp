// Letter case of DOS text.
#include "caller/text_case.h"

#include <cstddef>

namespace {
char upper[129];
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

const char* UpperCopy(const char* text) {
  size_t n = 0;
  for (; text[n] && n < sizeof upper - 1; ++n) upper[n] = Upper(text[n]);
  upper[n] = 0;
  return upper;
}
