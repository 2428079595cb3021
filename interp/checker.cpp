// Syntax check, label table and error codes: pass 1 checks the form of each
// line and collects labels; the messages of every ErrorCode live here.
#include "interp/checker.h"

#include <cstring>

#include "caller/text_case.h"
#include "console/output.h"
#include "interp/command_line.h"
#include "interp/command_table.h"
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
  const Command* command = FindCommand(word);
  if (command == nullptr) return kErrUnknownCommand;
  if (n < command->minWords) return kErrTooFewParams;
  if (n > command->maxWords) return kErrTooManyParams;
  return command->check ? command->check() : 0;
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
