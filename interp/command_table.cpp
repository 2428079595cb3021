// The command table: each command's name, word counts, operand check and
// run in one row, read by the check pass and by the executor alike.
#include "interp/command_table.h"

#include <cstring>

#include "caller/text_case.h"
#include "interp/checker.h"
#include "interp/commands.h"
#include "interp/tokenizer.h"
#include "interp/variables.h"

namespace {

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

bool IfKeywordForm(const char* w1) {
  return SameWord(w1, "NULL") || SameWord(w1, "!NULL") || SameWord(w1, "EXISTS") || SameWord(w1, "!EXISTS");
}

// Looked up in this order; the first name that matches is the command.
constexpr Command kCommands[] = {
    {"$SET", 3, 3, CheckSet, DoSet, "av"},
    {"$ENV", 3, kAny, CheckStrFirst, DoEnv, "sv*"},
    {"$LEN", 3, kAny, CheckNumFirst, DoLen, "nv*"},
    {"$STR", 5, kAny, CheckStr, DoStr, "svvv*"},
    {"$HEX", 3, 3, CheckHex, DoHex, "sv"},
    {"$KEY", 2, 2, CheckNumFirst, DoKey, "n"},
    {"$INP", 3, 5, CheckInputTarget, DoInp, "avvv"},
    {"$TINP", 4, 6, CheckInputTarget, DoTinp, "avvvv"},
    {"$INC", 2, kAny, CheckCounter, DoInc, "n*"},
    {"$DEC", 2, kAny, CheckCounter, DoDec, "n*"},
    {"$ADD", 3, kAny, CheckSum, DoAdd, "nv*"},
    {"$SUB", 3, kAny, CheckSum, DoSub, "nv*"},
    {"$AND", 3, 3, CheckBits, DoAnd, "nv"},
    {"$OR", 3, 3, CheckBits, DoOr, "nv"},
    {"$XOR", 3, 3, CheckBits, DoXor, "nv"},
    {"$CAT", 3, kAny, CheckCat, DoCat, "sv*"},
    {"$MSG", 1, kAny, nullptr, DoMsg, "v*"},
    {"$READ", 4, 4, nullptr, DoRead, "vir"},
    {"$WRITE", 2, kAny, nullptr, DoWrite, "v*"},
    {"$POST", 2, kAny, nullptr, DoPost, "v*"},
    {"$GOTO", 2, 2, nullptr, DoGoto, "l"},
    {"$LOOP", 3, 3, CheckCounter, DoLoop, "nl"},
    {"$GOSUB", 2, 2, nullptr, DoGosub, "l"},
    {"$RETURN", 1, 1, nullptr, DoReturn, ""},
    {"$IF", 0, kAny, CheckIf, DoIf, "?"},
    {"$EXIT", 2, 2, CheckNumArg, DoExit, "v"},
    {"$DELAY", 2, 2, CheckNumArg, DoDelay, "v"},
};

}  // namespace

// Every line asks: the letter after the "$" is compared first.
const Command* FindCommand(const char* word) {
  if (word[0] == '\0') return nullptr;
  char second = Upper(word[1]);
  for (const Command& command : kCommands)
    if (command.name[1] == second && SameWord(word, command.name)) return &command;
  return nullptr;
}

// The keyword forms list values before the label; the others compare word 1
// with word 3.
void IfOperands(char* out, int size) {
  int n = 0;
  int words = WordTable.count;
  auto put = [&](char c) {
    if (n < size - 1) out[n++] = c;
  };
  if (IfKeywordForm(Word(1))) {
    put('k');
    for (int k = 2; k <= words - 2; ++k) put('v');
  } else {
    put('v');
    put('k');
    put('v');
  }
  if (words >= 3) put('l');
  out[n] = 0;
}
