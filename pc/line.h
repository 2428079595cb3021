// What a UART sees of the line plugged into it, and the lines of the host:
// descriptors (sockets, terminals, pipes), a listening socket, and the
// TELNET and UTF-8 codings that a line may speak. Internal to pc/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/machine.h"

namespace pc {

class Uart;

// Modem status bits as MSR shows them (the line gives no delta bits).
constexpr uint8_t kLineCts = 0x10;
constexpr uint8_t kLineDsr = 0x20;
constexpr uint8_t kLineRi = 0x40;
constexpr uint8_t kLineDcd = 0x80;

struct LineOptions {
  bool telnet = false;
  bool utf8 = false;
  bool negotiated = false;  // TELNET already negotiated by the parent
  // A stdio line: when its input is a terminal, the terminal's erase
  // character arrives as Backspace (8), as a TELNET line turns DEL into it.
  bool eraseIsBackspace = false;
};

// A line: a byte source and sink with modem lines. The UART takes input one
// byte at a time, never ahead of its own pace, so nothing is read from the
// host that the UART has not asked for.
class Line {
 public:
  virtual ~Line() = default;

  // First use of the line: the port is opened (a listening line takes its
  // caller here; a TELNET line sends its offers).
  virtual void Start() {}

  enum class Take { Byte, None, Ended };
  // The next input byte if one is there now. Ended: no byte will ever come
  // again (the caller is gone and everything sent before was taken).
  virtual Take TakeByte(uint8_t* byte, int64_t now) = 0;
  // Earliest machine time at which TakeByte may find something without the
  // host telling (0: try now); kNever: wait for InputFd to become readable.
  virtual int64_t InputDue() const = 0;
  virtual int InputFd() const { return -1; }

  // A byte the UART sent. Buffered; lost when the buffer is full.
  virtual void Put(uint8_t byte) = 0;
  // Hands buffered output to the host without waiting.
  virtual void Flush(int64_t now) {}
  virtual bool OutputWaiting() const { return false; }
  virtual int OutputFd() const { return -1; }  // while output waits

  // DCD, CTS, DSR and RI (kLine* bits).
  virtual uint8_t ModemStatus() const = 0;
  // MCR's DTR and RTS. InitialModemControl gives the device's own state, from
  // which the UART's MCR starts (a line without modem lines: both on).
  virtual void SetModemControl(bool dtr, bool rts) {}
  virtual void InitialModemControl(bool* dtr, bool* rts) const {
    *dtr = *rts = true;
  }

  // The caller is gone (nothing more is sent; input may still be taken).
  virtual bool Ended() const { return false; }
  // The caller's side is gone as the host shows it, seen without taking a
  // byte (for the carrier watchdog, also while a child has the line): the
  // connection closed or reset, the terminal hung up, or DCD off.
  virtual bool HungUp() { return Ended() || !(ModemStatus() & kLineDcd); }

  // The line's own timed work (a frozen peer, scripted events).
  virtual int64_t NextDue() const { return kNever; }
  virtual void Service(int64_t now) {}
  // The process is ending: hand what is buffered over (bounded) and put the
  // host device back as found.
  virtual void Shutdown() {}

  // A child program reaches the line through this descriptor and VYX_COMn
  // value; -1 when the line cannot be handed on.
  virtual int ChildFd() { return -1; }
  virtual std::string ChildValue() const { return {}; }

  // Called by the line when its modem status changed outside a UART call.
  std::function<void()> changed;
};

// --- Host lines (line_fd.cpp, line_listen.cpp, line_tty.cpp).

// The caller on an already connected descriptor pair: a socket, a terminal or
// a pipe (pipes only from stdio: allowPipe). in and out may be the same
// descriptor. The line owns both. Returns
// nullptr and an explanation in *error when the descriptor cannot serve.
std::unique_ptr<Line> MakeFdLine(int in, int out, LineOptions options,
                                 std::string* error, bool allowPipe = false);
// A TCP port that waits for one caller when the line is started. The listen
// socket is open (close-on-exec) when this returns.
std::unique_ptr<Line> MakeListenLine(const std::string& address,
                                     LineOptions options, std::string* error);

// Terminal handling for descriptor lines (line_tty.cpp).
struct TerminalState;
// Sets a terminal line raw, with CLOCAL, without HUPCL, CRTSCTS and IXON;
// nullptr when fd is no terminal.
TerminalState* TakeTerminal(int fd);
void RestoreTerminal(TerminalState* state);
// The erase character (VERASE) the terminal had before it was set raw; -1
// when it has none.
int TerminalErase(TerminalState* state);
void FreeTerminal(TerminalState* state);  // after RestoreTerminal
// The device's own modem lines; false for a terminal without them (a pty).
bool TerminalModemLines(TerminalState* state, uint8_t* status, bool* dtr,
                        bool* rts);
void SetTerminalModemControl(TerminalState* state, bool dtr, bool rts);
// True when fd is the process's controlling terminal.
bool IsControllingTerminal(int fd);

// --- Codings (telnet.cpp, line_utf8.cpp).

// Decodes caller bytes and encodes bytes for the caller as the line's options
// say: TELNET commands stripped (IAC IAC is 0xFF, CR NUL and CR LF are CR, DEL
// is Backspace), 0xFF doubled; with utf8, CP437 out as UTF-8 and UTF-8 in as
// CP437 (a character without a CP437 form is dropped).
class LineCodec {
 public:
  explicit LineCodec(LineOptions options);
  ~LineCodec();
  LineCodec(const LineCodec&) = delete;
  LineCodec& operator=(const LineCodec&) = delete;

  // The opening offers of a TELNET line (WILL ECHO, WILL SGA, binary), or
  // nothing. Appended to out.
  void Offer(std::string* out);
  // One raw byte from the caller: appends the decoded bytes (zero or one) to
  // in, and any TELNET answers to out.
  void Decode(uint8_t raw, std::string* in, std::string* out);
  // One byte for the caller as it goes on the wire: at most kMaxEncoded
  // bytes written to out; returns how many.
  static constexpr size_t kMaxEncoded = 3;  // a character in UTF-8; 0xFF doubled
  size_t Encode(uint8_t byte, char* out) const;
  // Whether the byte goes on the wire as itself (Encode gives it alone).
  bool Plain(uint8_t byte) const {
    return byte < 0x80 || (!options_.utf8 && !(telnet_ && byte == 0xFF));
  }

 private:
  struct Telnet;
  LineOptions options_;
  std::unique_ptr<Telnet> telnet_;
  bool lastCr_ = false;
  uint32_t codepoint_ = 0;
  int continuation_ = 0;
};

// The Unicode character of a CP437 byte 0x80-0xFF, and back (0 when the
// character has no CP437 form).
uint16_t Cp437ToUnicode(uint8_t byte);
uint8_t UnicodeToCp437(uint32_t codepoint);
void AppendUtf8(uint32_t codepoint, std::string* out);

// --- The ports (serial_lines.cpp).
namespace lines {
// The usual placement of COM1..COM4 (0 / -1 for COM5..COM8).
uint16_t DefaultBase(int com);
int DefaultIrq(int com);
// Puts a UART for COMn at base and irq on the bus with the line behind it
// (nullptr: nothing attached). Replaces what COMn had.
Uart* Plug(int com, std::unique_ptr<Line> line, uint16_t base, int irq);
Uart* ComUart(int com);  // nullptr when COMn has no UART
// Waits until the UART's line has handed its output to the host, the line
// has ended, or the deadline (machine time) has passed. True when nothing
// waits.
bool Drain(Uart* uart, int64_t deadline);
// The carrier of COMn's caller line: -1 when none is attached (no line, or
// the port never opened), else 1 with carrier, 0 without. As the UART's DCD
// shows it, and with `host` also as the line's host side shows it; while a
// child has the line, only as its host side shows it.
int CallerCarrier(int com, int64_t now, bool host);
// Plugs in the line that a VYX_COMn value names; false with the reason in
// *error when it names nothing usable.
bool AttachFromValue(int com, const std::string& value, std::string* error);
}  // namespace lines

}  // namespace pc
