// The caller's line as a drop file names it. Only DOOR32.SYS names one: the
// BBSs that write it start native doors on a socket handle, on standard I/O
// or on a pseudo-terminal, and say which in its first two lines.
#pragma once

#include <cstdint>

// Line 1 of DOOR32.SYS.
enum CommType : int16_t { COMM_LOCAL = 0, COMM_SERIAL = 1, COMM_TELNET = 2 };

struct DropFileLine {
  bool named = false;    // the drop file said where the caller is
  int16_t commType = 0;  // COMM_LOCAL, COMM_SERIAL, COMM_TELNET or another value
  int32_t handle = 0;    // the comm or socket handle, as the BBS wrote it
};
