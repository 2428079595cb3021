// DOS redirection of a command line: ">", ">>" and "<", nothing else.
#pragma once

#include <string>

namespace doscmd {

struct Redirection {
  bool hasOutput = false;
  bool append = false;
  std::string output;
  bool hasInput = false;
  std::string input;
};

// Takes every redirection out of the line and keeps only the last one of
// each direction: an earlier target is dropped unopened, so text that a
// caller put in front of the redirection a door appends can never create or
// truncate a file. False when an operator has no target.
bool TakeRedirections(std::string* line, Redirection* redirection);

}  // namespace doscmd
