// The command table: one row per command, for the check pass and the run.
#pragma once

#include <cstdint>

struct Command {
  const char* name;
  int minWords, maxWords;  // the command word included
  int (*check)();          // the operands' form beyond their count, or none
  int (*run)(int32_t& nextPos);
  // How the run takes each word from word 1 on, one letter a word; a '*'
  // repeats the letter before it for every further word:
  //   v a value: a variable's, a special name's, or the word as written
  //   i a number that must be a numeric parameter, then a value
  //   n, s a numeric or string variable that is set; a either, by its "#"
  //   r a string variable that must have a string variable's form
  //   l a label, as written
  //   k a word that is not resolved (a keyword, an operator)
  // "?" for $IF, whose words follow its form (IfOperands).
  const char* operands;
};

// $IF's operand letters for its words as the WordTable holds them.
void IfOperands(char* out, int size);

// The command a word names, letter case ignored; nullptr for none.
const Command* FindCommand(const char* word);
