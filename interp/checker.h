// Syntax check, label table and error codes: the form of every line, the
// labels of a script, and the messages of every ErrorCode.
#pragma once

#include <cstdint>

// ORDER ERRORS: the codes here and the messages in checker.cpp.
enum ErrorCodes : int {
  kErrNone = 0,
  kErrTooManyWords = 1,
  kErrUnknownCommand = 2,
  kErrTooFewParams = 3,
  kErrTooManyParams = 4,
  kErrBadParam = 5,
  kErrLabelCount = 6,
  kErrIllegalLabel = 7,
  kErrDuplicateLabel = 8,
  kErrUndefinedLabel = 9,
  kErrNotNumVar = 10,
  kErrNotStrVar = 11,
  kErrBadSubscript = 12,
  kErrNotNumParam = 13,
  kErrNotString = 14,
  kErrOutputFile = 15,
  kErrCondition = 16,
  kErrStackOverflow = 17,
  kErrStackUnderflow = 18,
};

constexpr int kMaxLabels = 256;
struct LabelEntry {
  char name[10];  // 1 to 8 characters
  int32_t position;  // of the line after the label line
};
struct LabelTableRecord {
  int16_t count = 0;
  LabelEntry entries[kMaxLabels] = {};
};
extern LabelTableRecord LabelTable;

// Checks the line in the WordTable; nextPos is the position of the line
// after it (0 in direct mode). May add a label.
int CheckLine(int32_t nextPos);
// The code's message, then the arrow, then the LineBuffer as read.
void PrintError(int code);
const char* ErrorMessage(int code);
// The position of a label, matched without regard to case; 0 or 9.
int FindLabel(const char* name, int32_t* position);
void ClearLabels();
