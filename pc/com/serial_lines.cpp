// What is plugged into COM1..COM8: the VYX_COMn values, the UARTs on the bus,
// and the hand-over of a line to a child program.
#include "pc/com/serial_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pc/com/internal.h"
#include "pc/host/host_lines.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/machine.h"
#include "pc/machine/standard_error.h"
#include "pc/machine/uart.h"
#include "pc/machine/write_all.h"

namespace pc {
namespace {

// Turns each VYX_COMn value into a Line with a UART on the I/O bus, and keeps both in one table,
// comPorts, that the functions below share. AttachFromValue splits the value into kind, options
// and placement, MakeLine opens the line, and Plug or Connect joins it to a UART. From then on a
// LineHost in the host wait carries bytes between the line's descriptors and the UART.
// LinesForChild drains a line, lends it and writes a value that AttachFromValue in the child can
// read back. Lines must be attached before the empty UARTs are placed, and a port must be
// unplugged before its line is destroyed.
constexpr int kPorts = 8;
// The longest wait for each line's output before a child gets it: 60 seconds in nanoseconds.
constexpr int64_t kChildDrainNs = 60 * 1000000000LL;

// Base 0 and IRQ -1 mean that none is known; AttachFromValue refuses a port left with either.
struct Placement {
  uint16_t base = 0;
  int irq = -1;
};

// The host side of a port's line: its descriptors in the one host wait,
// watched only while the UART would take a byte or output waits.
class LineHost final : public host::Watcher {
 public:
  // Both pointers are borrowed from the Port, so Unplug drops this object before the UART goes.
  LineHost(Line* line, Uart* uart) : line_(line), uart_(uart) {}

  void Watch(host::WaitSet& set) override {
    // Set anew for each wait, so that Ready knows whether input was being watched in the wait that
    // just ended.
    watchingInput_ = false;
    // While the line is lent its descriptors are the child's to read; watching them here would
    // compete for the caller's bytes.
    if (uart_->Lent()) return;
    if (uart_->AwaitsInput() && line_->InputFd() >= 0) {
      set.Add(line_->InputFd(), POLLIN);
      watchingInput_ = true;
    }
    if (line_->OutputWaiting()) set.Add(line_->OutputFd(), POLLOUT);
  }

  void Ready(int64_t now) override {
    if (uart_->Lent()) return;
    // Waiting output goes out first, whether the wait ended for input or for output.
    if (line_->OutputWaiting()) line_->Flush(now);
    if (watchingInput_)
      uart_->InputReady(now);
    else
      uart_->Service(now);
  }

  void Flush() override {
    if (uart_->Lent()) return;
    int64_t now = Now();
    line_->Flush(now);
    uart_->Sample(now);
  }

  void Shutdown() override { line_->Shutdown(); }

 private:
  Line* line_;
  Uart* uart_;
  bool watchingInput_ = false;  // in the wait that reported
};

// Members are destroyed last to first, so the line outlives the UART and the host that point at
// it.
struct Port {
  std::unique_ptr<Line> line;
  std::unique_ptr<LineHost> host;
  std::unique_ptr<Uart> uart;
  LineOptions options;
  Placement placement;
  bool placed = false;  // @BASE:IRQ given
};

// Device and inode together identify a file, so a copy of a descriptor matches too, whatever its
// number.
struct LineFile {
  dev_t dev;
  ino_t ino;
};

struct LinesState {
  // Index 0 stays unused, so COMn is ports[n].
  Port ports[kPorts + 1];
  std::vector<uint16_t> warned;
  std::vector<LineFile> lineFiles;  // what the callers' descriptors are
};
LinesState comPorts;

void RememberLineFile(int fd) {
  struct stat s{};
  if (fstat(fd, &s) == 0) comPorts.lineFiles.push_back({s.st_dev, s.st_ino});
}

void WriteError(const std::string& text) { WriteAll(2, text.data(), text.size()); }

// Takes 1 to 4 digits, so the result fits 16 bits: "3F8" goes 3, 63, 1016. *value is written only
// on success.
bool ParseHex(const std::string& s, uint16_t* value) {
  if (s.empty() || s.size() > 4) return false;
  unsigned v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  *value = static_cast<uint16_t>(v);
  return true;
}

bool ParseDecimal(const std::string& s, long max, long* value) {
  // At most nine digits keep v below 1000000000, which fits even a 32-bit long, so the sum cannot
  // overflow before it is compared with max.
  if (s.empty() || s.size() > 9) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

// "@BASE:IRQ" with a hexadecimal base and an IRQ 0-7.
bool ParsePlacement(const std::string& s, Placement* p) {
  size_t colon = s.find(':');
  long irq;
  // The base may already be stored when the IRQ turns out bad, so callers pass a scratch Placement
  // and use it only on true. Base 0 is refused because it stands for no address.
  if (colon == std::string::npos || !ParseHex(s.substr(0, colon), &p->base) ||
      !ParseDecimal(s.substr(colon + 1), 7, &irq) || p->base == 0)
    return false;
  p->irq = static_cast<int>(irq);
  return true;
}

std::string Hex(uint16_t v) {
  char buf[8];
  snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

// Writes the options in the spelling that AttachFromValue reads. For a child, telnet alone becomes
// ",telnet,negotiated".
std::string Describe(const LineOptions& o, bool forChild) {
  std::string s;
  if (o.telnet) s += ",telnet";
  if (o.utf8) s += ",utf8";
  if (o.negotiated || (forChild && o.telnet)) s += ",negotiated";
  return s;
}

// The caller on standard input and output: the line gets its own copies, and
// descriptors 0 and 1 (2 too when it is the caller's) go to the controlling
// terminal when that is not the caller's line, else to /dev/null.
std::unique_ptr<Line> MakeStdioLine(LineOptions options, std::string* error) {
  struct stat in{}, out{}, err{};
  if (fstat(0, &in) != 0 || fstat(1, &out) != 0) {
    *error = "standard input or output is not open";
    return nullptr;
  }
  // One file behind both descriptors, such as a socket, needs only one copy for both directions.
  bool same = in.st_dev == out.st_dev && in.st_ino == out.st_ino;
  // Asking for a number from 3 up keeps the copies clear of descriptors 0 to 2, which are replaced
  // below. Close-on-exec holds until LinesForChild clears it.
  int inFd = fcntl(0, F_DUPFD_CLOEXEC, 3);
  int outFd = same ? inFd : fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (inFd < 0 || outFd < 0) {
    *error = std::string("cannot take standard input and output: ") + strerror(errno);
    return nullptr;
  }
  // Must be found out before the dup2 calls, after which descriptor 2 may no longer show what it
  // was.
  bool errIsLine = fstat(2, &err) == 0 &&
                   ((err.st_dev == in.st_dev && err.st_ino == in.st_ino) ||
                    (err.st_dev == out.st_dev && err.st_ino == out.st_ino));
  bool lineIsTty = IsControllingTerminal(inFd) || IsControllingTerminal(outFd);
  int target = -1;
  // When the caller is on the controlling terminal, /dev/tty would lead straight back to the
  // caller, so /dev/null is used.
  if (!lineIsTty) target = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (target < 0) target = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (target >= 0) {
    dup2(target, 0);
    dup2(target, 1);
    if (errIsLine) dup2(target, 2);
    // If standard error was closed at the start, target can itself be 2 and stays open there.
    if (target > 2) close(target);
  }
  options.eraseIsBackspace = true;
  RememberLineFile(inFd);
  RememberLineFile(outFd);
  return MakeFdLine(inFd, outFd, options, error, /*allowPipe=*/true);
}

std::unique_ptr<Line> MakeLine(const std::string& kind, const LineOptions& options,
                               const std::string& setting, std::string* error) {
  if (kind == "stdio") return MakeStdioLine(options, error);
  if (kind.rfind("fd:", 0) == 0) {
    long fd;
    // The limit of 1048576 also keeps the number within int for the casts below.
    if (!ParseDecimal(kind.substr(3), 1 << 20, &fd)) {
      *error = "fd: needs a descriptor number";
      return nullptr;
    }
    if (fcntl(static_cast<int>(fd), F_GETFD) < 0) {
      *error = "descriptor " + std::to_string(fd) + " is not open";
      return nullptr;
    }
    RememberLineFile(static_cast<int>(fd));
    return MakeFdLine(static_cast<int>(fd), static_cast<int>(fd), options, error);
  }
  if (kind.rfind("tty:", 0) == 0) {
    std::string path = kind.substr(4);
    if (path.empty()) {
      *error = "tty: needs a device path";
      return nullptr;
    }
    // O_NONBLOCK keeps the open from waiting for carrier on a serial device; O_NOCTTY keeps the
    // terminal from becoming the controlling one.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *error = "cannot open " + path + ": " + strerror(errno);
      return nullptr;
    }
    if (!isatty(fd)) {
      close(fd);
      *error = path + " is not a terminal";
      return nullptr;
    }
    RememberLineFile(fd);
    return MakeFdLine(fd, fd, options, error);
  }
  if (kind.rfind("listen:", 0) == 0) return MakeListenLine(kind.substr(7), setting, options, error);
  *error = "not a line (stdio, fd:N, tty:PATH or listen:ADDR:PORT)";
  return nullptr;
}

// Takes the port's UART off the bus and its line out of the host wait.
void Unplug(Port& p) {
  // The host goes first because it points at the UART, and the bus lets go of the UART before it
  // is destroyed. The line stays in the port for the caller to replace or shut down.
  if (p.host) host::Remove(p.host.get());
  p.host.reset();
  if (p.uart) {
    UnmapIo(p.uart.get());
    Detach(p.uart.get());
  }
  p.uart.reset();
}

// Puts the port's line into the host wait.
void WatchLine(Port& p) {
  p.host = std::make_unique<LineHost>(p.line.get(), p.uart.get());
  host::Add(p.host.get());
}

}  // namespace

namespace lines {

int CallerCarrier(int com, int64_t now, bool host) {
  if (com < 1 || com > kPorts) return -1;
  Port& p = comPorts.ports[com];
  if (!p.line || !p.uart || !p.uart->Opened()) return -1;
  // A lent line is judged by its host side alone, without asking the UART.
  if (p.uart->Lent()) return p.line->HungUp() ? 0 : 1;
  if (!p.uart->CarrierDetect(now)) return 0;
  // The host side can only turn carrier into no carrier, never the reverse.
  return host && p.line->HungUp() ? 0 : 1;
}

// The time is read before the flush and compared after it, so even a deadline already past gets
// one try. On false the unsent output is still in the line.
bool Drain(Uart* uart, int64_t deadline) {
  Line* line = uart->line();
  if (!line) return true;
  while (line->OutputWaiting()) {
    int64_t now = Now();
    line->Flush(now);
    uart->Sample(now);
    // Asked again after the flush, so that a line just emptied does not wait once more.
    if (!line->OutputWaiting()) break;
    // During termination the earlier of the two deadlines counts.
    if (now >= deadline || (Terminating() && now >= TerminateDeadline())) return false;
    HaltOrPause();
  }
  return true;
}

uint16_t DefaultBase(int com) {
  static const uint16_t bases[] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
  return com >= 1 && com <= 4 ? bases[com] : 0;
}

int DefaultIrq(int com) {
  // COM1 and COM3 share IRQ 4, COM2 and COM4 share IRQ 3; index 0 is a filler.
  static const int irqs[] = {-1, 4, 3, 4, 3};
  return com >= 1 && com <= 4 ? irqs[com] : -1;
}

Uart* Plug(int com, std::unique_ptr<Line> line, uint16_t base, int irq) {
  if (com < 1 || com > kPorts) return nullptr;
  Port& p = comPorts.ports[com];
  // Must precede the move below, which destroys the old line while the old UART would still point
  // at it.
  Unplug(p);
  p.line = std::move(line);
  p.placement = {base, irq};
  p.uart = std::make_unique<Uart>(base, irq, p.line.get());
  p.uart->interrupt = SetIrq;
  p.uart->interruptInput = irq;
  // A UART takes eight addresses: COM1 answers at 3F8h to 3FFh.
  MapIo(base, 8, p.uart.get());
  Attach(p.uart.get());
  if (p.line) WatchLine(p);
  return p.uart.get();
}

Line* ComLine(int com) {
  if (com < 1 || com > kPorts) return nullptr;
  return comPorts.ports[com].line.get();
}

Uart* ComUart(int com) {
  if (com < 1 || com > kPorts) return nullptr;
  return comPorts.ports[com].uart.get();
}

bool AttachFromValue(int com, const std::string& value, std::string* error) {
  // Pull out "@BASE:IRQ", which may stand before or after the options.
  std::string rest = value;
  Placement placement{DefaultBase(com), DefaultIrq(com)};
  bool placed = false;
  // Searches from the right and leaves an "@" that starts no valid placement in the text, so a
  // device path may contain one. "fd:5@2F8:3,utf8" has at 4, end 10 and len 6: "2F8:3" is parsed
  // and "fd:5,utf8" remains.
  for (size_t from = rest.size(); from > 0;) {
    size_t at = rest.rfind('@', from - 1);
    if (at == std::string::npos) break;
    size_t end = rest.find(',', at);
    size_t len = end == std::string::npos ? std::string::npos : end - at;
    Placement p;
    if (ParsePlacement(rest.substr(at + 1, len == std::string::npos ? len : len - 1), &p)) {
      placement = p;
      placed = true;
      rest.erase(at, len);
      break;
    }
    from = at;
  }
  // Options after the kind: ,telnet ,utf8 ,negotiated.
  LineOptions options;
  std::string kind = rest;
  size_t comma = rest.find(',');
  if (comma != std::string::npos) {
    kind = rest.substr(0, comma);
    size_t pos = comma + 1;
    // pos may equal the size: after a trailing comma the option is empty and is refused as
    // unknown.
    while (pos <= rest.size()) {
      size_t next = rest.find(',', pos);
      std::string opt = rest.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
      if (opt == "telnet") options.telnet = true;
      else if (opt == "utf8") options.utf8 = true;
      else if (opt == "negotiated") options.negotiated = true;
      else {
        *error = "unknown option \"" + opt + "\" (telnet, utf8, negotiated)";
        return false;
      }
      if (next == std::string::npos) break;
      pos = next + 1;
    }
  }
  // A listening line speaks telnet even when the value does not say so.
  if (kind.rfind("listen:", 0) == 0) options.telnet = true;
  if (placement.base == 0 || placement.irq < 0) {
    *error = "COM" + std::to_string(com) + " has no usual address: add @BASE:IRQ";
    return false;
  }
  for (int other = 1; other <= kPorts; ++other) {
    if (other == com || !comPorts.ports[other].uart) continue;
    uint16_t b = comPorts.ports[other].placement.base;
    // Two ranges of eight addresses overlap when each starts before the other ends. Against COM1
    // at 3F8h, 3F4h is refused and 3F0h is accepted. Sharing an IRQ is allowed.
    if (placement.base < b + 8 && b < placement.base + 8) {
      *error = "address " + Hex(placement.base) + "h is taken by COM" + std::to_string(other);
      return false;
    }
  }
  // Opened only after the checks above, since a stdio line moves descriptors 0 to 2 and a refused
  // value should not have done so.
  std::unique_ptr<Line> line = MakeLine(kind, options, "VYX_COM" + std::to_string(com) + "=" + value, error);
  if (!line) return false;
  Port& port = comPorts.ports[com];
  if (port.uart && !port.line && port.placement.base == placement.base &&
      port.placement.irq == placement.irq) {
    // A port in use gets its line without losing what the driver set.
    port.line = std::move(line);
    port.uart->Connect(port.line.get());
    WatchLine(port);
  } else {
    Plug(com, std::move(line), placement.base, placement.irq);
  }
  // Plug does not set these two; LinesForChild needs them to write the child's value.
  comPorts.ports[com].options = options;
  comPorts.ports[com].placed = placed;
  return true;
}

}  // namespace lines

void AttachLinesFromEnvironment() {
  // A line given for a port takes its address first; an empty UART never
  // stands in the way of a placed one.
  for (int com = 1; com <= kPorts; ++com) {
    std::string name = "VYX_COM" + std::to_string(com);
    const char* value = getenv(name.c_str());
    // An empty value counts as unset.
    if (!value || !*value) continue;
    std::string error;
    if (!lines::AttachFromValue(com, value, &error)) {
      WriteError(name + "=" + value + ": " + error + "\n");
      Exit(255);
    }
  }
  for (int com = 1; com <= 4; ++com) {
    if (comPorts.ports[com].uart) continue;
    uint16_t base = lines::DefaultBase(com);
    bool taken = false;
    // A line placed at a usual address displaces the empty UART there: with COM5 at 3E8h, COM3
    // gets none.
    for (int other = 1; other <= kPorts; ++other)
      if (comPorts.ports[other].uart && comPorts.ports[other].placement.base == base) taken = true;
    if (!taken) lines::Plug(com, nullptr, base, lines::DefaultIrq(com));
  }
}

bool AttachLine(int com, const std::string& value, std::string* error) {
  if (com < 1 || com > kPorts) {
    *error = "no such port";
    return false;
  }
  // AttachFromValue would replace the line, so a port that has one is turned away here.
  if (comPorts.ports[com].line) {
    *error = "COM" + std::to_string(com) + " has its line already";
    return false;
  }
  return lines::AttachFromValue(com, value, error);
}

bool HasLine(int com) { return com >= 1 && com <= kPorts && comPorts.ports[com].line != nullptr; }

bool OnCallersLine(int fd) {
  struct stat s{};
  if (fstat(fd, &s) != 0) return false;
  for (const LineFile& f : comPorts.lineFiles)
    if (f.dev == s.st_dev && f.ino == s.st_ino) return true;
  return false;
}

void ResetLines() {
  for (int com = 1; com <= kPorts; ++com) {
    Port& p = comPorts.ports[com];
    // Has to come before the assignment below, which replaces the line first, while the UART and
    // host would still point at it.
    Unplug(p);
    if (p.line) p.line->Shutdown();
    p = Port();
  }
  comPorts.warned.clear();
  comPorts.lineFiles.clear();
}

std::vector<ChildLine> LinesForChild() {
  std::vector<ChildLine> out;
  for (int com = 1; com <= kPorts; ++com) {
    Port& p = comPorts.ports[com];
    if (!p.line || !p.uart) continue;
    // The result is not looked at: after 60 seconds the line is handed over with output still
    // waiting.
    lines::Drain(p.uart.get(), Now() + kChildDrainNs);
    int fd = p.line->ChildFd();
    // Without a descriptor to pass on, the line is not lent and the child gets no entry for it.
    if (fd < 0) continue;
    p.uart->Lend();
    int flags = fcntl(fd, F_GETFD);
    // Without this the descriptor would close at the child's exec.
    if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    std::string value = "fd:" + std::to_string(fd) + Describe(p.options, true);
    // Written only when the value gave it; otherwise the child finds the same usual address from
    // the port number. Descriptor 7 with telnet placed at 2F8h, IRQ 3 gives
    // "fd:7,telnet,negotiated@2F8:3".
    if (p.placed)
      value += "@" + Hex(p.placement.base) + ":" + std::to_string(p.placement.irq);
    out.push_back({com, fd, value});
  }
  return out;
}


void WarnIfUnwired(int com, uint16_t base, int irq) {
  if (IoMapped(base)) return;
  // Remembered by address, not by port, so two ports tried at one base give one warning.
  for (uint16_t b : comPorts.warned)
    if (b == base) return;
  comPorts.warned.push_back(base);
  char text[200];
  snprintf(text, sizeof text,
           "COM%d: no UART answers at %Xh; VYX_COM%d=<line>@%X:%d puts a line there\n",
           com, base, com, base, irq);
  // Standard error waits while descriptor 2 may still be the caller's.
  WriteStandardError(text, strlen(text));
}

}  // namespace pc
