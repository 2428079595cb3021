// The BBS directory, set by the start-up and the drop-file import.
#include "caller/bbs_dir.h"

char BbsDir[128];
