// Syntax check, label table and error codes: pass 1 checks the form of each
// line and collects labels; the messages of every ErrorCode live here.
#include "interp/checker.h"

#include <cstring>

#include "console/output.h"
#include "interp/command_line.h"
#include "interp/tokenizer.h"
#include "interp/variables.h"

LabelTableRecord LabelTable;

namespace {

// ORDER ERRORS: indexed by the codes of checker.h.
constexpr const char* kMessages[] = {
    "No error detected",
    "Too many words on line",
    "Unrecognized command",
    "Not enough parameters",
    "Too many parameters",
    "Bad parameter",
    "Maximum label count exceeded",
    "Illegal label",
    "Duplicate label",
    "Undefined label",
    "Not a numeric variable",
    "Not a string variable",
    "Bad subscript value",
    "Not a numeric parameter",
    "Not a string",
    "Can't locate output file",
    "Unrecognized condition",
    "Stack overflow",
    "Stack underflow",
};
static_assert(sizeof kMessages / sizeof kMessages[0] == kErrStackUnderflow + 1);

constexpr int kAny = 99;  // no upper limit on the word count

bool NumOrStr(const char* w) { return CheckNumVarName(w) == 0 || CheckStrVarName(w) == 0; }
int Code(int result, int code) { return result == 0 ? 0 : code; }

int CheckSet() {
  if (CheckNumVarName(Word(1)) == 0) return 0;
  if (CheckStrVarName(Word(1)) != 0) return kErrBadParam;
  return Word(2)[0] == '#' ? CheckNumParam(Word(2)) : 0;
}
int CheckStrFirst() { return CheckStrVarName(Word(1)); }
int CheckNumFirst() { return CheckNumVarName(Word(1)); }
int CheckStr() {
  if (int e = CheckStrVarName(Word(1))) return e;
  if (int e = CheckNumParam(Word(2))) return e;
  return CheckNumParam(Word(3));
}
int CheckHex() {
  if (int e = CheckStrVarName(Word(1))) return e;
  return CheckNumParam(Word(2));
}
int CheckInputTarget() { return NumOrStr(Word(1)) ? 0 : kErrBadParam; }
int CheckCounter() { return Code(CheckNumVarName(Word(1)), kErrNotNumVar); }
int CheckSum() {
  if (CheckNumVarName(Word(1)) != 0) return kErrNotNumVar;
  for (int k = 2; k < WordTable.count; ++k)
    if (CheckNumParam(Word(k)) != 0) return kErrNotNumParam;
  return 0;
}
int CheckBits() {
  if (CheckNumVarName(Word(1)) != 0) return kErrNotNumVar;
  return CheckNumParam(Word(2));
}
int CheckCat() { return Code(CheckStrVarName(Word(1)), kErrNotStrVar); }
int CheckNumArg() { return Code(CheckNumParam(Word(1)), kErrNotNumParam); }

// $IF takes its form from word 1, then from the operator in word 2; the last
// word is always the label.
int CheckIf() {
  int n = WordTable.count;
  const char* w1 = Word(1);
  const char* w2 = Word(2);
  if (SameWord(w1, "NULL") || SameWord(w1, "!NULL")) {
    if (n < 4) return kErrTooFewParams;
    for (int k = 2; k <= n - 2; ++k)
      if (!NumOrStr(Word(k))) return kErrBadParam;
    return 0;
  }
  if (SameWord(w1, "EXISTS") || SameWord(w1, "!EXISTS")) return n < 4 ? kErrTooFewParams : 0;
  bool text = std::strcmp(w2, "=") == 0 || std::strcmp(w2, "!") == 0;
  bool order = std::strcmp(w2, "<") == 0 || std::strcmp(w2, "<=") == 0 ||
               std::strcmp(w2, ">") == 0 || std::strcmp(w2, ">=") == 0;
  if (!text && !order) return kErrCondition;
  if (n < 5) return kErrTooFewParams;
  if (n > 5) return kErrTooManyParams;
  if (order && (CheckNumParam(w1) != 0 || CheckNumParam(Word(3)) != 0)) return kErrNotNumParam;
  return 0;
}

struct CommandForm {
  const char* name;
  int minWords, maxWords;  // the command word included
  int (*check)();
};

// ORDER COMMANDS: the same commands in the same order as the dispatch of
// ExecuteLine in executor.cpp.
constexpr CommandForm kCommands[] = {
    {"$SET", 3, 3, CheckSet},
    {"$ENV", 3, kAny, CheckStrFirst},
    {"$LEN", 3, kAny, CheckNumFirst},
    {"$STR", 5, kAny, CheckStr},
    {"$HEX", 3, 3, CheckHex},
    {"$KEY", 2, 2, CheckNumFirst},
    {"$INP", 3, 5, CheckInputTarget},
    {"$TINP", 4, 6, CheckInputTarget},
    {"$INC", 2, kAny, CheckCounter},
    {"$DEC", 2, kAny, CheckCounter},
    {"$ADD", 3, kAny, CheckSum},
    {"$SUB", 3, kAny, CheckSum},
    {"$AND", 3, 3, CheckBits},
    {"$OR", 3, 3, CheckBits},
    {"$XOR", 3, 3, CheckBits},
    {"$CAT", 3, kAny, CheckCat},
    {"$MSG", 1, kAny, nullptr},
    {"$READ", 4, 4, nullptr},
    {"$WRITE", 2, kAny, nullptr},
    {"$POST", 2, kAny, nullptr},
    {"$GOTO", 2, 2, nullptr},
    {"$LOOP", 3, 3, CheckCounter},
    {"$GOSUB", 2, 2, nullptr},
    {"$RETURN", 1, 1, nullptr},
    {"$IF", 0, kAny, CheckIf},
    {"$EXIT", 2, 2, CheckNumArg},
    {"$DELAY", 2, 2, CheckNumArg},
};

int CheckLabel(int32_t nextPos) {
  const char* word = Word(0);
  if (WordTable.count > 1) return kErrTooManyParams;
  size_t length = std::strlen(word);
  if (length < 3 || length > 10) return kErrIllegalLabel;
  LabelTableRecord& t = LabelTable;
  if (t.count >= kMaxLabels) return kErrLabelCount;
  int32_t unused;
  if (FindLabel(word + 2, &unused) == 0) return kErrDuplicateLabel;
  LabelEntry& entry = t.entries[t.count++];
  std::memcpy(entry.name, word + 2, length - 2);
  entry.name[length - 2] = 0;
  entry.position = nextPos;
  return 0;
}

}  // namespace

bool SameWord(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'a' && *a <= 'z') ? *a - 32 : *a;
    char y = (*b >= 'a' && *b <= 'z') ? *b - 32 : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

int FindLabel(const char* name, int32_t* position) {
  for (int i = 0; i < LabelTable.count; ++i) {
    if (SameWord(LabelTable.entries[i].name, name)) {
      *position = LabelTable.entries[i].position;
      return 0;
    }
  }
  return kErrUndefinedLabel;
}

void ClearLabels() { LabelTable.count = 0; }

int CheckLine(int32_t nextPos) {
  int n = WordTable.count;
  if (n == 0) return 0;
  const char* word = Word(0);
  if (word[0] != '$') return 0;
  if (word[1] == ':') return CheckLabel(nextPos);
  for (const CommandForm& form : kCommands) {
    if (!SameWord(word, form.name)) continue;
    if (n < form.minWords) return kErrTooFewParams;
    if (n > form.maxWords) return kErrTooManyParams;
    return form.check ? form.check() : 0;
  }
  return kErrUnknownCommand;
}

const char* ErrorMessage(int code) {
  if (code < 0 || code > kErrStackUnderflow) return "*** Undefined error ***";
  return kMessages[code];
}

// The line is a value, never a format: a '%' in it is shown as it is.
void PrintError(int code) {
  SendText("%s", ErrorMessage(code));
  SendText("\r\n  -> ");
  SendText("%s", LineBuffer);
}
