// DOS command pass-through (placeholder until the command interpreter lands).
#include "interp/passthrough.h"

int RunDosLine() { return 0; }
