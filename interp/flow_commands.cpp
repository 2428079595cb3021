// Flow commands: $GOTO $LOOP $GOSUB $RETURN $IF $EXIT $DELAY change the next
// line, call and return, test conditions, end the program and wait.
#include <cstring>

#include "caller/text_case.h"
#include "console/session_clock.h"
#include "interp/checker.h"
#include "interp/command_line.h"
#include "interp/commands.h"
#include "interp/tokenizer.h"
#include "interp/variables.h"
#include "pc/dos/dos.h"
#include "pc/machine/program_exit.h"

ReturnStackRecord ReturnStack;

namespace {

// The label word is taken as written: no substitution.
int Jump(const char* label, int32_t& nextPos) {
  int32_t position;
  if (int e = FindLabel(label, &position)) return e;
  nextPos = position;
  return 0;
}

// A listed variable is null when a numeric one holds 0 or a string one is
// empty. Every listed word is resolved, whatever the outcome so far.
int ListNull(bool wantNull, bool* holds) {
  *holds = true;
  for (int k = 2; k <= WordTable.count - 2; ++k) {
    const char* w = Word(k);
    bool isNull;
    if (w[0] == '#') {
      int16_t value;
      if (int e = NumValue(w, &value)) return e;
      isNull = value == 0;
    } else {
      char text[kStrVarSize];
      if (int e = StrValue(w, text)) return e;
      isNull = text[0] == 0;
    }
    if (isNull != wantNull) *holds = false;
  }
  return 0;
}

int ListExists(bool wantExists, bool* holds) {
  *holds = true;
  for (int k = 2; k <= WordTable.count - 2; ++k) {
    char name[kStrVarSize];
    if (int e = StrValue(Word(k), name)) return e;
    uint8_t attributes;
    bool exists = pc::dos::GetAttributes(name, &attributes) == pc::dos::kOk;
    if (exists != wantExists) *holds = false;
  }
  return 0;
}

int Compare(const char* op, bool* holds) {
  if (std::strcmp(op, "=") == 0 || std::strcmp(op, "!") == 0) {
    char a[kStrVarSize], b[kStrVarSize];
    if (int e = StrValue(Word(1), a)) return e;
    if (int e = StrValue(Word(3), b)) return e;
    bool equal = std::strcmp(a, b) == 0;
    *holds = op[0] == '=' ? equal : !equal;
    return 0;
  }
  bool less = std::strcmp(op, "<") == 0, lessEq = std::strcmp(op, "<=") == 0;
  bool more = std::strcmp(op, ">") == 0, moreEq = std::strcmp(op, ">=") == 0;
  if (!less && !lessEq && !more && !moreEq) return kErrCondition;
  int16_t a, b;
  if (int e = NumValue(Word(1), &a)) return e;
  if (int e = NumValue(Word(3), &b)) return e;
  *holds = less ? a < b : lessEq ? a <= b : more ? a > b : a >= b;
  return 0;
}

}  // namespace

void ClearReturnStack() { ReturnStack.depth = 0; }

int DoGoto(int32_t& nextPos) { return Jump(Word(1), nextPos); }

// The label is looked up only when the counter has not run out.
int DoLoop(int32_t& nextPos) {
  int slot;
  if (int e = NumVarIndex(Word(1), &slot)) return e;
  NumVars[slot] = static_cast<int16_t>(static_cast<uint16_t>(NumVars[slot]) - 1);
  if (NumVars[slot] > 0) return Jump(Word(2), nextPos);
  return 0;
}

int DoGosub(int32_t& nextPos) {
  int32_t position;
  if (int e = FindLabel(Word(1), &position)) return e;
  if (ReturnStack.depth >= kStackDepth) return kErrStackOverflow;
  ReturnStack.entries[ReturnStack.depth++] = nextPos;
  nextPos = position;
  return 0;
}

int DoReturn(int32_t& nextPos) {
  if (ReturnStack.depth == 0) return kErrStackUnderflow;
  nextPos = ReturnStack.entries[--ReturnStack.depth];
  return 0;
}

// The keyword forms come first; only then is word 2 an operator. The label
// in the last word is looked up only when the condition holds.
int DoIf(int32_t& nextPos) {
  const char* w1 = Word(1);
  bool holds = false;
  int e;
  if (SameWord(w1, "NULL")) e = ListNull(true, &holds);
  else if (SameWord(w1, "!NULL")) e = ListNull(false, &holds);
  else if (SameWord(w1, "EXISTS")) e = ListExists(true, &holds);
  else if (SameWord(w1, "!EXISTS")) e = ListExists(false, &holds);
  else e = Compare(Word(2), &holds);
  if (e) return e;
  return holds ? Jump(Word(WordTable.count - 1), nextPos) : 0;
}

int DoExit(int32_t&) {
  int16_t value;
  if (int e = NumValue(Word(1), &value)) return e;
  pc::ExitProgram(value);
}

// No time, or a negative one, waits not at all; a wait longer than the
// countdown can hold is cut to its longest.
int DoDelay(int32_t&) {
  int16_t seconds;
  if (int e = NumValue(Word(1), &seconds)) return e;
  if (seconds <= 0) return 0;
  Delay(seconds);  // Delay cuts it to what its count of tenths holds
  return 0;
}
