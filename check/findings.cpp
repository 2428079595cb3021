// The warnings of vyx-check: what the check lets through and a script writer
// almost never means. Each is worked out with the interpreter's own code.
#include "check/findings.h"

#include <algorithm>
#include <cstring>

#include "interp/checker.h"
#include "interp/command_line.h"
#include "interp/command_table.h"
#include "interp/tokenizer.h"
#include "interp/variables.h"

namespace {

bool Resolved(const char* word) { return word[0] == '%' || word[0] == '#'; }

// The error that resolving a word the way its letter says gives when it
// runs (0 when it resolves). With every variable 0 or empty, as vyx-check
// keeps them, every subscript that a variable gives is in range: a word
// that fails now fails whatever the variables hold.
int RunError(const char* word, char letter) {
  char text[kStrVarSize];
  int slot;
  switch (letter) {
    case 'v':
      return StrValue(word, text);
    case 'i':
      if (int e = CheckNumParam(word)) return e;
      return StrValue(word, text);
    case 'n':
      return NumVarIndex(word, &slot);
    case 's':
      return StrVarIndex(word, &slot);
    case 'a':
      return word[0] == '#' ? NumVarIndex(word, &slot) : StrVarIndex(word, &slot);
    case 'r':
      if (int e = CheckStrVarName(word)) return e;
      return StrVarIndex(word, &slot);
    case 'd':  // a DOS line: numbers by value, texts only from %0 to %39
      return word[0] == '#' ? StrValue(word, text) : StrVarIndex(word, &slot);
    default:
      return 0;
  }
}

// The line without its line end.
std::string LineText() {
  std::string text = LineBuffer;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

void Findings::Line(int, int32_t pos, int32_t next) {
  if (pieceEndedLine_) ++fileLine_;
  rest_ = !pieceEndedLine_;
  pieceEndedLine_ = next > pos && LineBuffer[next - pos - 1] == '\n';
  // A rest that begins with ';' is never checked: what was cut off is lost.
  if (rest_ && LineBuffer[0] == ';')
    Warn("line split after 128 characters; its rest is skipped as a comment: " + LineText());
}

void Findings::Fault(int code) { found_.push_back({fileLine_, ErrorMessage(code), false}); }

void Findings::Warn(const std::string& text) { found_.push_back({fileLine_, "warning: " + text, true}); }

void Findings::Checked(bool faulty) {
  if (WordTable.count == 0) return;
  const char* first = Word(0);
  bool dosLine = first[0] != '$';
  if (rest_)
    Warn(std::string("line split after 128 characters; its rest runs as ") +
         (dosLine ? "a DOS line: " : "a line of its own: ") + LineText());
  if (faulty) return;  // the fault says what to mend first
  if (dosLine) {
    WarnWords(nullptr, true);
    return;
  }
  if (first[1] == ':') return;
  const Command* command = FindCommand(first);
  if (!command) return;
  char letters[kMaxWords + 1];
  if (std::strcmp(command->operands, "?") == 0) {
    IfOperands(letters, sizeof letters);
  } else {
    // Spread the '*' over the words the line has.
    size_t n = 0;
    const char* p = command->operands;
    for (int k = 1; k < WordTable.count && n < sizeof letters - 1; ++k) {
      if (*p == 0) break;
      letters[n++] = *p;
      if (p[1] != '*') ++p;
    }
    letters[n] = 0;
  }
  WarnWords(letters, false);
}

// letters: one for each word from word 1 on; none on a DOS line, where
// every word is resolved.
void Findings::WarnWords(const char* letters, bool dosLine) {
  for (int k = dosLine ? 0 : 1; k < WordTable.count; ++k) {
    char letter = 'd';
    if (!dosLine) {
      if (static_cast<size_t>(k - 1) >= std::strlen(letters)) break;
      letter = letters[k - 1];
    }
    const char* word = Word(k);
    if (letter == 'l') {
      jumps_.push_back({fileLine_, word});
      continue;
    }
    if (!Resolved(word)) continue;
    if (int e = RunError(word, letter)) {
      std::string what = letter == 'i' ? " is never a numeric parameter" : " is never a variable";
      what += dosLine ? " on a DOS line" : " here";
      Warn(std::string(word) + what + ": a run error when the line runs (" + ErrorMessage(e) + ")");
    }
  }
}

void Findings::FinishAfterPass() {
  for (const Jump& jump : jumps_) {
    int32_t position;
    if (FindLabel(jump.label.c_str(), &position) == 0) continue;
    found_.push_back({jump.fileLine,
                      "warning: no label " + jump.label + ": a run error when the jump is taken (" +
                          ErrorMessage(kErrUndefinedLabel) + ")",
                      true});
  }
  std::stable_sort(found_.begin(), found_.end(),
                   [](const Finding& a, const Finding& b) { return a.fileLine < b.fileLine; });
}

const std::vector<Finding>& Findings::All() { return found_; }

bool Findings::AnyWarning() const {
  return std::any_of(found_.begin(), found_.end(), [](const Finding& f) { return f.warning; });
}
