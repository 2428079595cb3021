// Line tokenizer: splits one script line into the WordTable.
#include "interp/tokenizer.h"

WordTableRecord WordTable;

namespace {

bool EndsLine(unsigned char c) { return c == 0 || c == '\r' || c == '\n'; }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
// Printable ASCII and DEL; the quote is handled on its own.
bool IsWordChar(unsigned char c) { return c >= 33 && c <= 127; }

}  // namespace

// Blanks and tabs separate words outside quotes; a control character or a
// byte of 128 or more outside quotes can neither begin nor continue a word,
// so each further round stores an empty word until the table overflows.
int TokenizeLine(const char* line) {
  WordTableRecord& t = WordTable;
  const auto* p = reinterpret_cast<const unsigned char*>(line);
  t.count = 0;
  t.refs[kMaxWords] = nullptr;  // the slot behind a full table is always null
  for (;;) {
    if (EndsLine(*p)) break;
    while (IsBlank(*p)) ++p;
    if (EndsLine(*p)) break;

    char* out = t.text[t.count];
    int length = 0;
    bool quoted = false;
    while (IsWordChar(*p) || quoted) {
      if (quoted && EndsLine(*p)) break;
      if (*p == '"') {
        quoted = !quoted;
      } else if (length < kWordSize - 1) {
        out[length++] = static_cast<char>(*p);
      }  // a longer word (only from a rebuilt command line) keeps 256 characters
      ++p;
    }
    out[length] = 0;
    t.refs[t.count] = out;
    ++t.count;
    if (t.count > kMaxWords - 1) return 1;
  }
  t.refs[t.count] = nullptr;
  return 0;
}

const char* Word(int k) {
  if (k < 0 || k >= WordTable.count) return "";
  return WordTable.text[k];
}
