// What is plugged into COM1..COM8, chosen per port by VYX_COMn (stdio, fd:N,
// tty:PATH, listen:ADDR:PORT, with ,telnet ,utf8 ,negotiated and @BASE:IRQ).
// The lines sit on 8250 UARTs on the I/O bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// Reads VYX_COM1..VYX_COM8 and plugs the lines in; a value that names nothing
// usable ends start-up with a message naming the variable and status 255.
void AttachLinesFromEnvironment();
// Plugs a line named late (by the BBS's drop file) into COMn, with the
// values of VYX_COMn; a port already open gets it as a cable plugged in.
// False with the reason when the value names nothing usable or COMn has its
// line already.
bool AttachLine(int com, const std::string& value, std::string* error);
// True when a line is plugged into COMn.
bool HasLine(int com);
// True when fd is the same open file as a caller's line (the descriptor a
// BBS handed over, a terminal line, standard input or output of stdio).
bool OnCallersLine(int fd);
// Unplugs every line (a new test machine).
void ResetLines();

// A child program reaches the caller's line by the same device name COMn:
// an inheritable descriptor and VYX_COMn=fd:N with the line's options.
struct ChildLine {
  int com;            // 1..8
  int fd;             // inheritable in the child
  std::string value;  // the VYX_COMn value for the child
};
// Flushes the lines' output first; from then on the parent's UARTs leave the
// lines alone until the port is accessed again (the driver's next open).
std::vector<ChildLine> LinesForChild();

// The driver opens a port at base: when no UART answers there, says so on
// standard error once, naming the VYX_COMn setting that would put a line
// there (a PORTS.BBS base that disagrees with the wiring).
void WarnIfUnwired(int com, uint16_t base, int irq);


}  // namespace pc
