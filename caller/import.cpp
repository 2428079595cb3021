// VYX.CFG and the drop-file import (placeholder: no configuration yet).
#include "caller/import.h"

SessionConfigData SessionConfig;

bool ReadSessionConfig() { return false; }
void ImportDropFile(int16_t, const SessionConfigData&) {}
