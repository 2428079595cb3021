// Sysop keys (placeholder: a local key is input).
#include "console/sysop_keys.h"

#include "pc/bios.h"

bool InChat = false;

int SysopKey() { return pc::bios::ReadKey() & 0x7F; }
int Chat() { return 0; }
