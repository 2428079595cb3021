// The command table: one row per command, for the check pass and the run.
#pragma once

#include <cstdint>

struct Command {
  const char* name;
  int minWords, maxWords;  // the command word included
  int (*check)();          // the operands' form beyond their count, or none
  int (*run)(int32_t& nextPos);
};

// The command a word names, letter case ignored; nullptr for none.
const Command* FindCommand(const char* word);
