// The lines of the host: descriptors (sockets, terminals, pipes), a
// listening socket, and the TELNET and UTF-8 codings that a line may speak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pc/machine/line.h"

namespace pc {

struct LineOptions {
  bool telnet = false;
  bool utf8 = false;
  bool negotiated = false;  // TELNET already negotiated by the parent
  // A stdio line: when its input is a terminal, the terminal's erase
  // character arrives as Backspace (8), as a TELNET line turns DEL into it.
  bool eraseIsBackspace = false;
};

// --- Host lines (line_fd.cpp, line_listen.cpp, line_tty.cpp).

// The caller on an already connected descriptor pair: a socket, a terminal or
// a pipe (pipes only from stdio: allowPipe). in and out may be the same
// descriptor. The line owns both. Returns
// nullptr and an explanation in *error when the descriptor cannot serve.
std::unique_ptr<Line> MakeFdLine(int in, int out, LineOptions options,
                                 std::string* error, bool allowPipe = false);
// A TCP port that is bound and waits for one caller when the line is
// started; only the address's form is checked here. A port that cannot be
// bound then ends the program with status 255 and "SETTING: why" on
// standard error (setting: the VYX_COMn=VALUE that named it).
std::unique_ptr<Line> MakeListenLine(const std::string& address, const std::string& setting,
                                     LineOptions options, std::string* error);

// A hang-up of the terminal that lines are on is those callers' lost
// carrier: the lines end, and the routine (the carrier watchdog's) learns how
// long the UART may take to show the carrier dropped.
using TerminalHangupRoutine = void (*)(int64_t within);
void OnTerminalHangup(TerminalHangupRoutine routine);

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

}  // namespace pc
