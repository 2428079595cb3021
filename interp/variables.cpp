// Variables and substitution: the 40 numeric and 40 string variables,
// #ERROR, the special names, and the resolution of operand words.
#include "interp/variables.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "caller/caller_record.h"
#include "caller/text_case.h"
#include "interp/checker.h"
#include "pc/dos/dos.h"

// Holds the interpreter's variables in three globals and turns operand words into slots, numbers
// or text. The Check functions judge only the form of a word, while NumVarIndex, StrVarIndex,
// NumValue and StrValue resolve it against the values stored at that moment, returning 0 or an
// error code and writing the result only on success. NumValue and StrValue call each other, but
// words starting with # end in the first and the rest in the second, so they cannot circle on one
// word. Nested subscripts recurse, each level on a shorter word.
int16_t NumVars[kVarCount];
char StrVars[kVarCount][kStrVarSize];
int16_t ErrorValue;

namespace {

// The number n of an exact name "#n" or "%n" (0 to 39, no leading zero,
// no sign), or -1.
int PlainSlot(const char* word) {
  const char* d = word + 1;
  size_t n = std::strlen(d);
  if (n == 0 || n > 2) return -1;
  for (size_t i = 0; i < n; ++i)
    if (d[i] < '0' || d[i] > '9') return -1;
  // Refusing 07 leaves one spelling for each slot; 39 passes, 40 fails the range test below.
  if (n == 2 && d[0] == '0') return -1;
  int value = n == 1 ? d[0] - '0' : (d[0] - '0') * 10 + (d[1] - '0');
  return value < kVarCount ? value : -1;
}

// The subscript text of "x[...]": between the bracket and the last character.
void Subscript(const char* word, char* out) {
  size_t n = std::strlen(word);
  if (n < 4) {
    out[0] = 0;
    return;
  }
  // The prefix, the opening bracket and the last character go: "#[12]" has n = 5 and yields the 2
  // bytes "12".
  size_t inner = n - 3;
  if (inner > kStrVarSize - 1) inner = kStrVarSize - 1;
  std::memcpy(out, word + 2, inner);
  out[inner] = 0;
}

// Shared by both name checks: the form x[...] with a numeric subscript.
int CheckSubscriptForm(const char* word) {
  size_t n = std::strlen(word);
  if (word[n - 1] != ']' || n < 3) return kErrBadSubscript;
  char inner[kStrVarSize];
  Subscript(word, inner);
  // The range is not judged here: "#[40]" passes and fails only in SubscriptSlot, since a
  // subscript such as #5 has no value until it is resolved.
  return CheckNumParam(inner) == 0 ? 0 : kErrBadSubscript;
}

// The slot named by a subscripted word, resolved now.
int SubscriptSlot(const char* word, int* slot) {
  char inner[kStrVarSize];
  Subscript(word, inner);
  int16_t value;
  if (NumValue(inner, &value) != 0) return kErrBadSubscript;
  if (value < 0 || value >= kVarCount) return kErrBadSubscript;
  *slot = value;
  return 0;
}

void CopyCut(char* out, const char* text) {
  size_t n = std::strlen(text);
  if (n > kStrVarSize - 1) n = kStrVarSize - 1;
  // memmove allows source and target to overlap, as when a slot's own text is stored back into it.
  std::memmove(out, text, n);
  out[n] = 0;
}

}  // namespace

void ClearVariables() {
  std::memset(NumVars, 0, sizeof NumVars);
  std::memset(StrVars, 0, sizeof StrVars);
  ErrorValue = 0;
}

// The slot is not checked here, so it must already be 0 to 39, as StrVarIndex gives it.
void StoreStr(int slot, const char* text) { CopyCut(StrVars[slot], text); }

int16_t TextToNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint16_t value = 0;
  // The cast wraps after each digit, so 70000 ends as 4464, and 65535 is returned as -1.
  for (; *text >= '0' && *text <= '9'; ++text) value = static_cast<uint16_t>(value * 10 + (*text - '0'));
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

int CheckNumVarName(const char* word) {
  if (word[0] != '#') return kErrNotNumVar;
  if (SameWord(word, "#ERROR")) return 0;
  if (word[1] == '[') return CheckSubscriptForm(word);
  return PlainSlot(word) >= 0 ? 0 : kErrNotNumVar;
}

// %DIR and %USER are values, not names: they fail here.
int CheckStrVarName(const char* word) {
  if (word[0] != '%') return kErrNotStrVar;
  if (SameWord(word, "%DT") || SameWord(word, "%QUOTE")) return 0;
  if (word[1] == '[') return CheckSubscriptForm(word);
  return PlainSlot(word) >= 0 ? 0 : kErrNotStrVar;
}

// 00, +0 and words without leading digits are not numeric parameters.
int CheckNumParam(const char* word) {
  if (SameWord(word, "#ERROR")) return 0;
  if (word[0] == '#') return CheckNumVarName(word);
  // A nonzero result proves leading digits, so "12ab" passes as 12; "65536" wraps to 0 and is
  // refused.
  if (TextToNumber(word) != 0) return 0;
  if (std::strcmp(word, "0") == 0) return 0;
  return kErrNotNumParam;
}

int NumVarIndex(const char* word, int* slot) {
  if (word[0] != '#') return kErrNotNumVar;
  if (word[1] == '[') return SubscriptSlot(word, slot);
  int n = PlainSlot(word);
  if (n < 0) return kErrNotNumVar;  // #ERROR has no slot
  *slot = n;
  return 0;
}

int StrVarIndex(const char* word, int* slot) {
  if (word[0] != '%') return kErrNotStrVar;
  if (word[1] == '[') return SubscriptSlot(word, slot);
  int n = PlainSlot(word);
  if (n < 0) return kErrNotStrVar;
  *slot = n;
  return 0;
}

int NumValue(const char* word, int16_t* value) {
  // Tested before the # branch because NumVarIndex refuses #ERROR.
  if (SameWord(word, "#ERROR")) {
    *value = ErrorValue;
    return 0;
  }
  if (word[0] == '#') {
    int slot;
    if (int e = NumVarIndex(word, &slot)) return e;
    *value = NumVars[slot];
    return 0;
  }
  char text[kStrVarSize];
  // Literals and % words become text first: if %5 holds "12 men", its value is 12.
  if (int e = StrValue(word, text)) return e;
  *value = TextToNumber(text);
  return 0;
}

int StrValue(const char* word, char* out) {
  if (SameWord(word, "%DT")) {
    char text[25];
    pc::dos::DateTimeText(text);
    CopyCut(out, text);
    return 0;
  }
  if (SameWord(word, "%QUOTE")) {
    CopyCut(out, "\"");
    return 0;
  }
  if (SameWord(word, "%DIR")) {
    CopyCut(out, pc::dos::CurrentDir().c_str());
    return 0;
  }
  if (SameWord(word, "%USER")) {
    char name[sizeof CallerRecord.callerName];
    std::memcpy(name, CallerRecord.callerName, sizeof name);
    // Ends the copy even if the field is filled to its last byte, so CopyCut's strlen stays inside
    // name.
    name[sizeof name - 1] = 0;
    CopyCut(out, name);
    return 0;
  }
  if (word[0] == '#') {
    int16_t value;
    if (int e = NumValue(word, &value)) return e;
    std::snprintf(out, kStrVarSize, "%d", value);
    return 0;
  }
  if (word[0] == '%') {
    int slot;
    if (int e = StrVarIndex(word, &slot)) return e;
    CopyCut(out, StrVars[slot]);
    return 0;
  }
  // A word with neither prefix is literal text and stands for itself.
  CopyCut(out, word);
  return 0;
}

char HexDigit(int value) {
  if (value >= 0 && value <= 9) return static_cast<char>('0' + value);
  // For example, 12 gives 'A' + 2, which is 'C'.
  if (value >= 10 && value <= 15) return static_cast<char>('A' + value - 10);
  return '?';
}
