// vyx-check: the door's check of scripts, without running anything.
#pragma once

// Checks each script named on the command line as the door would before
// running it. Standard output gets what the door's check shows; standard
// error one "FILE:LINE: message" line for each fault and warning. Returns
// 0 when clean, 1 with warnings only, 2 with a fault or a file that cannot
// be read.
int CheckScripts(int argc, char** argv);
