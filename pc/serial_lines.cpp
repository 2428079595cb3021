// Serial lines (placeholder: no line is plugged in).
#include "pc/serial_lines.h"

namespace pc {

void AttachLinesFromEnvironment() {}
void ResetLines() {}
std::vector<ChildLine> LinesForChild() { return {}; }
CharDevice* OpenComDevice(int) { return nullptr; }

}  // namespace pc
