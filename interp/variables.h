// Variables and substitution: 40 numeric and 40 string variables, #ERROR and
// the special names.
#pragma once

#include <cstdint>

constexpr int kVarCount = 40;
constexpr int kStrVarSize = 257;  // 256 characters and a terminator

extern int16_t NumVars[kVarCount];
extern char StrVars[kVarCount][kStrVarSize];
extern int16_t ErrorValue;

int CheckNumVarName(const char* word);
int CheckStrVarName(const char* word);
int CheckNumParam(const char* word);
int NumVarIndex(const char* word, int* slot);
int StrVarIndex(const char* word, int* slot);
int NumValue(const char* word, int16_t* value);
// The text value of a word; out holds at least kStrVarSize bytes.
int StrValue(const char* word, char* out);
char HexDigit(int value);
// Text to number: blanks and tabs, an optional sign, decimal digits, mod 65536.
int16_t TextToNumber(const char* text);
// All string variables empty, all numeric variables and ErrorValue 0.
void ClearVariables();
// Copies text into a string variable slot, cut cleanly at 256 characters.
void StoreStr(int slot, const char* text);
