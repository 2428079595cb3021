// Test seam: a scripted line on a COM port's UART. Its input bytes arrive at
// chosen machine times, its modem lines change when a test says, and what the
// UART sent is kept.
//
//   pc::test::BuildMachine();
//   auto* line = pc::test::AttachScriptedLine(1);   // COM1: 3F8h, IRQ 4
//   line->Input("ab", pc::Now() + 1000000);          // both reach it 1 ms on
//   line->SetCarrier(false, pc::Now() + 5000000000); // carrier drops at 5 s
//   ... drive the port ...
//   EXPECT_EQ(line->Output(), "hello");
//
// The UART takes the bytes as from a real line: only once the port has been
// accessed, one per character time (about 87 us), only while RBR is empty and
// only while MCR's RTS is on; the rest waits in the line. Modem lines start
// with carrier, CTS and DSR on and RI off; MCR starts with DTR and RTS on.
// BuildMachine() unplugs every line, scripted ones included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::test {

class ScriptedLine {
 public:
  virtual ~ScriptedLine() = default;
  // Bytes that reach the line at machine time at (now when -1).
  virtual void Input(const std::string& bytes, int64_t at = -1) = 0;
  // Modem lines as MSR shows them; at >= 0 makes the change at that time.
  virtual void SetCarrier(bool on, int64_t at = -1) = 0;
  virtual void SetCts(bool on, int64_t at = -1) = 0;
  virtual void SetDsr(bool on, int64_t at = -1) = 0;
  virtual void SetRing(bool on, int64_t at = -1) = 0;
  // The caller hangs up at time at: once the bytes that arrived before are
  // taken, the line has ended, and carrier drops 0.25 s later (a host line's
  // hang-up). SetCarrier(false) is a modem's drop, seen at once.
  virtual void Hangup(int64_t at = -1) = 0;
  // Every byte written to THR, in order.
  virtual std::string& Output() = 0;
  // MCR's DTR and RTS as the line sees them.
  virtual bool Dtr() const = 0;
  virtual bool Rts() const = 0;
  // Input bytes not yet taken by the UART.
  virtual size_t InputLeft() const = 0;
};

// Plugs a scripted line into COMn (1..8) at the port's usual address and IRQ,
// or at base and irq when given (COM5..COM8 need them). The line lives until
// the next BuildMachine().
ScriptedLine* AttachScriptedLine(int com, uint16_t base = 0, int irq = -1);

}  // namespace pc::test
