// The helper programs (doscmd, purgedir) end on SIGHUP as on SIGTERM and
// SIGINT: with the terminal or the caller they ran for gone, nobody is left
// to serve, and a BBS follows SIGHUP with SIGKILL soon after.
#pragma once

namespace pc {

// Makes SIGHUP end the program as SIGTERM does: exit routines run, the
// terminal is put back, status 255.
void EndOnHangup();

}  // namespace pc
