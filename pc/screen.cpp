// The local screen on a terminal (placeholder: none).
#include "pc/console.h"

namespace pc::console {
Screen* CreateTerminalScreen() { return nullptr; }
}  // namespace pc::console
