// Letter case of DOS text: ASCII letters only, as DOS compares names and
// keywords.
#pragma once

// c in upper case when it is a lower-case ASCII letter.
char Upper(char c);
// The text begins with word, letter case ignored.
bool BeginsNoCase(const char* text, const char* word);
// Case-blind equality of two texts (command words, labels, keywords).
bool SameWord(const char* a, const char* b);
// Upper-cased copy in one static 129-byte buffer (longer text is cut).
const char* UpperCopy(const char* text);
