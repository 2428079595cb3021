// DOS redirection: ">", ">>" and "<" with their targets taken out of the
// line; the last of each direction wins. No other character means anything
// here: there is no pipe, no command separator and no substitution.
#include "doscmd/redirection.h"

namespace doscmd {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool TakeRedirections(std::string* line, Redirection* redirection) {
  std::string rest;
  const std::string& text = *line;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '>' && c != '<') {
      rest += c;
      ++i;
      continue;
    }
    bool append = c == '>' && i + 1 < text.size() && text[i + 1] == '>';
    i += append ? 2 : 1;
    while (i < text.size() && Blank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !Blank(text[i]) && text[i] != '>' && text[i] != '<') ++i;
    if (i == start) return false;
    std::string target = text.substr(start, i - start);
    if (c == '>') {
      redirection->hasOutput = true;
      redirection->append = append;
      redirection->output = target;
    } else {
      redirection->hasInput = true;
      redirection->input = target;
    }
  }
  *line = rest;
  return true;
}

}  // namespace doscmd
