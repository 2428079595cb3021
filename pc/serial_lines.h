// What is plugged into COM1..COM8, chosen per port by VYX_COMn (stdio, fd:N,
// tty:PATH, listen:ADDR:PORT, with ,telnet ,utf8 ,negotiated and @BASE:IRQ).
// The lines sit on 8250 UARTs on the I/O bus; this header is what the rest of
// pc/ needs of them.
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
// What a descriptor handed down by the BBS is.
enum class Descriptor { Other, ConnectedSocket, Terminal };
// Other: not open, a listening or unconnected socket, a datagram socket, a
// file or a pipe.
Descriptor KindOfDescriptor(long fd);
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

// A DOS character device on COMn's line (handles that a program opens as
// "COMn" or "COMn:"), speaking the line's options. nullptr when COMn has no
// line.
class CharDevice {
 public:
  virtual ~CharDevice() = default;
  // DOS results: kOk or an error; got 0 at the end of the line's input.
  virtual int Read(void* buffer, size_t count, size_t* got) = 0;
  virtual int Write(const void* buffer, size_t count, size_t* put) = 0;
};
CharDevice* OpenComDevice(int com);

}  // namespace pc
