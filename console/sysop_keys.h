// Sysop keys and chat.
#pragma once

#include <cstdint>

extern bool InChat;
int SysopKey();
int Chat();
