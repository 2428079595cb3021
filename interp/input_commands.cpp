// Caller input commands: $KEY reads one key, $INP a line, $TINP a line
// against a time-out.
#include "console/output.h"
#include "console/session_clock.h"
#include "interp/commands.h"
#include "interp/tokenizer.h"
#include "interp/variables.h"

namespace {

constexpr int kDefaultLength = 80;

struct Target {
  bool numeric;
  int slot;
};

int ResolveTarget(Target* t) {
  t->numeric = Word(1)[0] == '#';
  return t->numeric ? NumVarIndex(Word(1), &t->slot) : StrVarIndex(Word(1), &t->slot);
}

// The prompt goes out as it is, with no line end.
int SendPrompt(int k) {
  char prompt[kStrVarSize];
  if (int e = StrValue(Word(k), prompt)) return e;
  SendText("%s", prompt);
  return 0;
}

// With no length word both are 80; with one word both are its value. A line
// never holds more than a string variable: a longer maximum is cut to 256.
int Limits(int k, int* maxLength, int* bellColumn) {
  int16_t value = kDefaultLength, bell;
  if (k < WordTable.count)
    if (int e = NumValue(Word(k), &value)) return e;
  bell = value;
  if (k + 1 < WordTable.count)
    if (int e = NumValue(Word(k + 1), &bell)) return e;
  *maxLength = value > kStrVarSize - 1 ? kStrVarSize - 1 : value;
  *bellColumn = bell;
  return 0;
}

void Store(const Target& t, const char* text) {
  if (t.numeric) NumVars[t.slot] = TextToNumber(text);
  else StoreStr(t.slot, text);
}

}  // namespace

int DoKey(int32_t&) {
  int slot;
  if (int e = NumVarIndex(Word(1), &slot)) return e;
  NumVars[slot] = static_cast<int16_t>(GetKey());
  return 0;
}

int DoInp(int32_t&) {
  Target t;
  int maxLength, bellColumn;
  if (int e = ResolveTarget(&t)) return e;
  if (int e = SendPrompt(2)) return e;
  if (int e = Limits(3, &maxLength, &bellColumn)) return e;
  char line[kStrVarSize];
  InputLine(line, maxLength, bellColumn);
  Store(t, line);
  return 0;
}

// The steps of $INP, one word further on; the time-out is resolved when the
// editor needs it, after the prompt and the limits. On a time-out a string
// target takes "~TIMER", a numeric one 0.
int DoTinp(int32_t&) {
  Target t;
  int16_t seconds;
  int maxLength, bellColumn;
  if (int e = ResolveTarget(&t)) return e;
  if (int e = SendPrompt(3)) return e;
  if (int e = Limits(4, &maxLength, &bellColumn)) return e;
  if (int e = NumValue(Word(2), &seconds)) return e;
  char line[kStrVarSize];
  InputLineTimed(line, seconds, maxLength, bellColumn);
  Store(t, line);
  return 0;
}
