// Line tokenizer: splits one script line into the WordTable.
#pragma once

#include <cstdint>

constexpr int kMaxWords = 33;
constexpr int kWordSize = 257;  // 256 characters and a terminator

struct WordTableRecord {
  int16_t count = 0;
  char text[kMaxWords][kWordSize] = {};
  char* refs[kMaxWords + 1] = {};  // null behind the last word after a split
};
extern WordTableRecord WordTable;

// 0 when the line was split, 1 when it holds too many words.
int TokenizeLine(const char* line);
// Word k of the current line, or "" beyond the count.
const char* Word(int k);
