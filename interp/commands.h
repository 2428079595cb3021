// The command families that ExecuteLine dispatches to, and the helpers they
// share. Each command reads its operands from the WordTable and returns an
// ErrorCode.
#pragma once

#include <cstdint>

// Working texts hold every operand of a line whole: 32 values of 256
// characters with their separators.
constexpr int kWorkSize = 8704;

// Appends text to out (length *n, capacity cap), cut cleanly at cap - 1.
void Append(char* out, int* n, int cap, const char* text);
// Text values of words first.. joined with one blank; cut at cap - 1.
int JoinWords(int first, char* out, int cap);
// Composes a message from words first.. with the "+" rules; lineEnd is put
// at the end unless the last word is "+".
int ComposeMessage(int first, const char* lineEnd, char* out, int cap);
// Sends a text of any length, passed as a value.
void SendValue(const char* text);

int DoSet(int32_t&);
int DoEnv(int32_t&);
int DoLen(int32_t&);
int DoStr(int32_t&);
int DoHex(int32_t&);
int DoInc(int32_t&);
int DoDec(int32_t&);
int DoAdd(int32_t&);
int DoSub(int32_t&);
int DoAnd(int32_t&);
int DoOr(int32_t&);
int DoXor(int32_t&);
int DoCat(int32_t&);

int DoKey(int32_t&);
int DoInp(int32_t&);
int DoTinp(int32_t&);

int DoMsg(int32_t&);
int DoRead(int32_t&);
int DoWrite(int32_t&);
int DoPost(int32_t&);

int DoGoto(int32_t&);
int DoLoop(int32_t&);
int DoGosub(int32_t&);
int DoReturn(int32_t&);
int DoIf(int32_t&);
int DoExit(int32_t&);
int DoDelay(int32_t&);

// The ReturnStack of $GOSUB and $RETURN.
constexpr int kStackDepth = 32;
struct ReturnStackRecord {
  int16_t depth = 0;
  int32_t entries[kStackDepth] = {};
};
extern ReturnStackRecord ReturnStack;
void ClearReturnStack();

// The line editors of $INP and $TINP; buffer holds maxLength + 1 bytes.
int InputLine(char* buffer, int maxLength, int bellColumn);
int InputLineTimed(char* buffer, int seconds, int maxLength, int bellColumn);
