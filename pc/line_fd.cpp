// Lines on host descriptors (being written).
#include "pc/line.h"

namespace pc {
std::unique_ptr<Line> MakeFdLine(int, int, LineOptions, std::string* error) {
  *error = "not yet";
  return nullptr;
}
std::unique_ptr<Line> MakeListenLine(const std::string&, LineOptions, std::string* error) {
  *error = "not yet";
  return nullptr;
}
bool IsControllingTerminal(int) { return false; }
}  // namespace pc
