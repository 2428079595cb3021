// The 8250/16450 UART: registers at base + 0..7, one line behind it.
//
// Facts of the chip that the system relies on:
// - IIR reports the highest pending source: line status (6) > received data
//   (4) > THR empty (2) > modem status (0); bit 0 set means none.
// - Reading RBR clears data ready; reading LSR clears its error bits; reading
//   IIR while it reports THR empty clears that source, as does writing THR;
//   reading MSR clears the delta bits; enabling the THR-empty interrupt while
//   THR is empty raises it at once.
// - The interrupt reaches the 8259 only while MCR OUT2 is set.
// Of this model: THR and the transmitter are empty again at once (the byte
// goes to the line's buffer); a byte is taken from the line only while RBR is
// empty and RTS is on, at most one per character time of 115200 bit/s, and
// only once the port has been accessed. Loopback (MCR bit 4) is not modelled.
// The chip knows no host: its line is its pins, its interrupt a callback.
#pragma once

#include <cstdint>

#include "pc/machine/machine.h"

namespace pc {

class Line;

namespace uart {
constexpr uint16_t kRbr = 0, kThr = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4,
                   kLsr = 5, kMsr = 6, kScr = 7;
constexpr uint8_t kIerRx = 0x01, kIerThre = 0x02, kIerLine = 0x04,
                  kIerModem = 0x08;
constexpr uint8_t kIirNone = 0x01, kIirModem = 0x00, kIirThre = 0x02,
                  kIirRx = 0x04, kIirLine = 0x06;
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04,
                  kMcrOut2 = 0x08, kMcrLoop = 0x10;
constexpr uint8_t kLsrDr = 0x01, kLsrErrors = 0x1E, kLsrThre = 0x20,
                  kLsrTemt = 0x40;
constexpr uint8_t kMsrDcts = 0x01, kMsrDdsr = 0x02, kMsrTeri = 0x04,
                  kMsrDdcd = 0x08, kMsrCts = 0x10, kMsrDsr = 0x20,
                  kMsrRi = 0x40, kMsrDcd = 0x80;
// One character (start, 8 data, stop) at 115200 bit/s.
constexpr int64_t kCharNs = 10 * 1000000000LL / 115200;
// Carrier stays up this long after the line ended and its last byte was taken.
constexpr int64_t kCarrierHoldNs = 250000000;
}  // namespace uart

class Uart final : public IoDevice, public Device {
 public:
  Uart(uint16_t base, int irq, Line* line);  // line may be nullptr
  ~Uart() override;
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  Line* line() const { return line_; }

  // IoDevice
  uint8_t Read(uint16_t offset) override;
  void Write(uint16_t offset, uint8_t value) override;

  // Device
  int64_t NextDue() const override;
  void Service(int64_t now) override;

  // The interrupt output (INTRPT, gated by OUT2), wired by the machine to an
  // 8259 input: the routine that drives the input, and the input's number.
  void (*interrupt)(int input, bool level) = nullptr;
  int interruptInput = -1;

  // Whether the line's input is worth waiting for: the UART would take a
  // byte (RBR empty, RTS on, the port opened, the line not lent and not
  // ended), the host has not already said that input is there, and bytes
  // are not coming faster than the pace (then the UART looks for the next
  // one when the pace allows it, a scheduled event). Otherwise the pace is
  // not asked: a key that comes within a character time of the last must
  // still wake the wait.
  bool AwaitsInput() const;
  // The host said the line has input: it is taken once the pace allows,
  // without watching the line meanwhile (it would report at once).
  void InputReady(int64_t now);
  // Brings MSR and the interrupt output up to date with the line's modem
  // lines (after the line's host side did something).
  void Sample(int64_t now);
  // Whether the line belongs to a child program (see Lend).
  bool Lent() const { return lent_; }
  // Whether the port has been opened (accessed) since the UART was plugged.
  bool Opened() const { return started_; }
  // DCD as MSR would show it now.
  bool CarrierDetect(int64_t now) const { return ModemBits(now) & uart::kMsrDcd; }

  // A line plugged in while the port is in use, as a cable into a port that
  // had none: it gets MCR's DTR and RTS, a port already opened starts it,
  // and MSR shows its modem lines with their delta bits.
  void Connect(Line* line);

  // The line belongs to a child program until the port is accessed again:
  // nothing is taken from it or handed to it meanwhile.
  void Lend();

 private:
  void Open();
  void Receive(int64_t now);
  uint8_t ModemBits(int64_t now) const;
  void UpdateModem(int64_t now);
  uint8_t Pending() const;
  void UpdateIrq();

  uint16_t base_;
  int irq_;
  Line* line_;

  bool started_ = false;
  bool starting_ = false;
  bool lent_ = false;
  uint8_t rbr_ = 0;
  uint8_t ier_ = 0;
  uint8_t lcr_ = 0x03;
  uint8_t mcr_ = 0;
  uint8_t lsr_ = uart::kLsrThre | uart::kLsrTemt;
  uint8_t msr_ = 0;
  uint8_t scr_ = 0;
  uint16_t divisor_ = 1;
  bool threPending_ = true;
  bool irqLevel_ = false;
  int64_t nextTake_ = 0;        // pacing: no take before this time
  bool inputReady_ = false;     // the host said the line has input
  bool paceHeld_ = false;       // input was there while the pace held it back
  bool bursting_ = false;       // bytes come faster than the pace
  int64_t endSeen_ = kNever;    // the line told it has ended
};

}  // namespace pc
