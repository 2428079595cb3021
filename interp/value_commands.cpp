// Value commands: $SET $ENV $LEN $STR $HEX $INC $DEC $ADD $SUB $AND $OR $XOR
// $CAT compute into the variables; all arithmetic wraps in 16 bits.
#include <cstring>

#include "console/output.h"
#include "interp/commands.h"
#include "interp/tokenizer.h"
#include "interp/variables.h"
#include "pc/dos/dos.h"

namespace {

int16_t Wrap(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// Each operand is resolved only after the previous one has changed the
// variable, so an operand naming the target sees the running value.
int Accumulate(int sign) {
  int slot;
  if (int e = NumVarIndex(Word(1), &slot)) return e;
  for (int k = 2; k < WordTable.count; ++k) {
    int16_t value;
    if (int e = NumValue(Word(k), &value)) return e;
    NumVars[slot] = Wrap(NumVars[slot] + sign * value);
  }
  return 0;
}

int Step(int delta) {
  for (int k = 1; k < WordTable.count; ++k) {
    int slot;
    if (int e = NumVarIndex(Word(k), &slot)) return e;
    NumVars[slot] = Wrap(NumVars[slot] + delta);
  }
  return 0;
}

template <typename Op>
int Bits(Op op) {
  int slot;
  int16_t value;
  if (int e = NumVarIndex(Word(1), &slot)) return e;
  if (int e = NumValue(Word(2), &value)) return e;
  NumVars[slot] = Wrap(op(static_cast<uint16_t>(NumVars[slot]), static_cast<uint16_t>(value)));
  return 0;
}

}  // namespace

void Append(char* out, int* n, int cap, const char* text) {
  int length = static_cast<int>(std::strlen(text));
  if (length > cap - 1 - *n) length = cap - 1 - *n;
  if (length <= 0) return;
  std::memcpy(out + *n, text, length);
  *n += length;
  out[*n] = 0;
}

int JoinWords(int first, char* out, int cap) {
  int n = 0;
  out[0] = 0;
  for (int k = first; k < WordTable.count; ++k) {
    char value[kStrVarSize];
    if (int e = StrValue(Word(k), value)) return e;
    if (k > first) Append(out, &n, cap, " ");
    Append(out, &n, cap, value);
  }
  return 0;
}

int DoSet(int32_t&) {
  int slot;
  if (Word(1)[0] == '#') {
    int16_t value;
    if (int e = NumVarIndex(Word(1), &slot)) return e;
    if (int e = NumValue(Word(2), &value)) return e;
    NumVars[slot] = value;
    return 0;
  }
  char text[kStrVarSize];
  if (int e = StrVarIndex(Word(1), &slot)) return e;
  if (int e = StrValue(Word(2), text)) return e;
  StoreStr(slot, text);
  return 0;
}

// A value longer than a variable keeps its first 256 characters.
int DoEnv(int32_t&) {
  int slot;
  char name[kWorkSize];
  if (int e = StrVarIndex(Word(1), &slot)) return e;
  if (int e = JoinWords(2, name, sizeof name)) return e;
  const char* value = pc::dos::GetEnv(name);
  StoreStr(slot, value ? value : "");
  return 0;
}

int DoLen(int32_t&) {
  int slot;
  char text[kWorkSize];
  if (int e = NumVarIndex(Word(1), &slot)) return e;
  if (int e = JoinWords(2, text, sizeof text)) return e;
  NumVars[slot] = Wrap(static_cast<int>(std::strlen(text)));
  return 0;
}

// A negative start counts from position 0: the characters kept are those at
// positions from max(start, 0) below both the length and start + count.
int DoStr(int32_t&) {
  int slot;
  int16_t start, count;
  char text[kWorkSize];
  if (int e = StrVarIndex(Word(1), &slot)) return e;
  if (int e = NumValue(Word(2), &start)) return e;
  if (int e = NumValue(Word(3), &count)) return e;
  if (int e = JoinWords(4, text, sizeof text)) return e;
  int length = static_cast<int>(std::strlen(text));
  int from = start < 0 ? 0 : start;
  int to = static_cast<int>(start) + count;
  if (to > length) to = length;
  char result[kStrVarSize];
  int n = 0;
  for (int p = from; p < to && n < kStrVarSize - 1; ++p) result[n++] = text[p];
  result[n] = 0;
  StoreStr(slot, result);
  return 0;
}

// Four digits, or two when the high byte is 0.
int DoHex(int32_t&) {
  int slot;
  int16_t value;
  if (int e = StrVarIndex(Word(1), &slot)) return e;
  if (int e = NumValue(Word(2), &value)) return e;
  uint16_t bits = static_cast<uint16_t>(value);
  char digits[5];
  for (int i = 0; i < 4; ++i) digits[i] = HexDigit((bits >> (12 - 4 * i)) & 0xF);
  digits[4] = 0;
  StoreStr(slot, digits[0] == '0' && digits[1] == '0' ? digits + 2 : digits);
  return 0;
}

int DoInc(int32_t&) { return Step(1); }
int DoDec(int32_t&) { return Step(-1); }
int DoAdd(int32_t&) { return Accumulate(1); }
int DoSub(int32_t&) { return Accumulate(-1); }
int DoAnd(int32_t&) { return Bits([](uint16_t a, uint16_t b) { return a & b; }); }
int DoOr(int32_t&) { return Bits([](uint16_t a, uint16_t b) { return a | b; }); }
int DoXor(int32_t&) { return Bits([](uint16_t a, uint16_t b) { return a ^ b; }); }

// Appending stops at 256 characters; the rest is dropped.
int DoCat(int32_t&) {
  int slot;
  if (int e = StrVarIndex(Word(1), &slot)) return e;
  for (int k = 2; k < WordTable.count; ++k) {
    char value[kStrVarSize];
    if (int e = StrValue(Word(k), value)) return e;
    int n = static_cast<int>(std::strlen(StrVars[slot]));
    Append(StrVars[slot], &n, kStrVarSize, value);
  }
  return 0;
}
