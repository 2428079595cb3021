// The 8250/16450 UART model: registers, interrupt sources, receive pacing and
// the modem lines of the line behind it.
#include "pc/machine/uart.h"

#include <algorithm>

#include "pc/machine/line.h"

namespace pc {

using namespace uart;

Uart::Uart(uint16_t base, int irq, Line* line) : base_(base), irq_(irq), line_(line) {
  bool dtr = true, rts = true;
  if (line_) line_->InitialModemControl(&dtr, &rts);
  mcr_ = (dtr ? kMcrDtr : 0) | (rts ? kMcrRts : 0);
  msr_ = ModemBits(0) & 0xF0;
  if (line_) line_->changed = [this] { UpdateModem(Now()); };
}

Uart::~Uart() {
  if (line_) line_->changed = nullptr;
  if (irqLevel_ && interrupt) interrupt(interruptInput, false);
}

// The port's first access opens the line (a listening line takes its caller
// then); an access after a child program had the line takes it back.
void Uart::Open() {
  lent_ = false;
  if (started_ || starting_) return;
  starting_ = true;
  if (line_) line_->Start();
  starting_ = false;
  started_ = true;
}

uint8_t Uart::Read(uint16_t offset) {
  Open();
  int64_t now = RecentNow();
  UpdateModem(now);
  uint8_t value = 0xFF;
  switch (offset) {
    case kRbr:
      if (lcr_ & kLcrDlab) return divisor_ & 0xFF;
      value = rbr_;
      lsr_ &= ~kLsrDr;
      Receive(now);  // the next byte may already be due
      break;
    case kIer:
      if (lcr_ & kLcrDlab) return divisor_ >> 8;
      value = ier_;
      break;
    case kIir: {
      uint8_t p = Pending();
      if (p & kIerLine) {
        value = kIirLine;
      } else if (p & kIerRx) {
        value = kIirRx;
      } else if (p & kIerThre) {
        value = kIirThre;
        threPending_ = false;
      } else if (p & kIerModem) {
        value = kIirModem;
      } else {
        value = kIirNone;
      }
      break;
    }
    case kLcr:
      value = lcr_;
      break;
    case kMcr:
      value = mcr_;
      break;
    case kLsr:
      value = lsr_;
      lsr_ &= ~kLsrErrors;
      break;
    case kMsr:
      value = msr_;
      msr_ &= 0xF0;
      break;
    case kScr:
      value = scr_;
      break;
  }
  UpdateIrq();
  return value;
}

void Uart::Write(uint16_t offset, uint8_t value) {
  Open();
  int64_t now = RecentNow();
  switch (offset) {
    case kThr:
      if (lcr_ & kLcrDlab) {
        divisor_ = (divisor_ & 0xFF00) | value;
        break;
      }
      if (line_) line_->Put(value);
      // The byte leaves THR at once: THR empty is pending again.
      threPending_ = true;
      break;
    case kIer:
      if (lcr_ & kLcrDlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        break;
      }
      ier_ = value & 0x0F;
      if (ier_ & kIerThre) threPending_ = true;  // THR is always empty here
      break;
    case kLcr:
      lcr_ = value;
      break;
    case kMcr: {
      uint8_t old = mcr_;
      mcr_ = value & 0x1F;
      if (line_ && (old & (kMcrDtr | kMcrRts)) != (mcr_ & (kMcrDtr | kMcrRts)))
        line_->SetModemControl(mcr_ & kMcrDtr, mcr_ & kMcrRts);
      break;
    }
    case kScr:
      scr_ = value;
      break;
    default:  // IIR, LSR and MSR are read-only
      break;
  }
  // A byte for the line may change its CTS; every register read brings MSR
  // up to date before the driver can see it, and THR empty raises the
  // interrupt at once, so the byte itself need not look.
  if (offset != kThr || (lcr_ & kLcrDlab)) UpdateModem(now);
  UpdateIrq();
}

// Takes the line's next byte into RBR when the UART would receive one now.
void Uart::Receive(int64_t now) {
  if (!line_ || !started_ || lent_ || (lsr_ & kLsrDr) || !(mcr_ & kMcrRts) ||
      endSeen_ != kNever)
    return;
  if (now < nextTake_) {
    if (inputReady_) paceHeld_ = true;
    return;
  }
  uint8_t byte = 0;
  inputReady_ = false;
  switch (line_->TakeByte(&byte, now)) {
    case Line::Take::Byte:
      rbr_ = byte;
      lsr_ |= kLsrDr;
      nextTake_ = now + kCharNs;
      // A byte that waited for the pace, or one found when the pace allowed
      // it, means bytes come faster than the line: the next one is looked
      // for when the pace allows, as one wake-up, not one for the byte and
      // one for the pace.
      bursting_ = bursting_ || paceHeld_;
      paceHeld_ = false;
      break;
    case Line::Take::Ended:
      endSeen_ = now;
      break;
    case Line::Take::None:
      bursting_ = false;
      break;
  }
}

uint8_t Uart::ModemBits(int64_t now) const {
  if (!line_) return 0;
  uint8_t bits = line_->ModemStatus() & 0xF0;
  if (endSeen_ != kNever && now >= endSeen_ + kCarrierHoldNs) bits &= ~kMsrDcd;
  return bits;
}

// Sets the delta bits for what changed since MSR was last brought up to date.
void Uart::UpdateModem(int64_t now) {
  uint8_t bits = ModemBits(now);
  uint8_t old = msr_ & 0xF0;
  if (bits == old) return;
  uint8_t change = bits ^ old;
  uint8_t delta = 0;
  if (change & kMsrCts) delta |= kMsrDcts;
  if (change & kMsrDsr) delta |= kMsrDdsr;
  if ((change & kMsrRi) && !(bits & kMsrRi)) delta |= kMsrTeri;  // trailing edge
  if (change & kMsrDcd) delta |= kMsrDdcd;
  msr_ = bits | (msr_ & 0x0F) | delta;
  UpdateIrq();
}

// Sources that are pending and enabled, as IER bits.
uint8_t Uart::Pending() const {
  unsigned p = (lsr_ & kLsrErrors ? kIerLine : 0u) | (lsr_ & kLsrDr ? kIerRx : 0u) |
               (threPending_ ? kIerThre : 0u) | (msr_ & 0x0F ? kIerModem : 0u);
  return static_cast<uint8_t>(p & ier_);
}

// The one place that drives the interrupt line.
void Uart::UpdateIrq() {
  bool level = Pending() != 0 && (mcr_ & kMcrOut2);
  if (level == irqLevel_) return;
  irqLevel_ = level;
  if (interrupt) interrupt(interruptInput, level);
}

int64_t Uart::NextDue() const {
  if (!line_ || lent_) return kNever;
  int64_t due = line_->NextDue();
  if (started_ && !(lsr_ & kLsrDr) && (mcr_ & kMcrRts) && endSeen_ == kNever) {
    int64_t input = inputReady_ ? 0 : line_->InputDue();
    if (input != kNever) due = std::min(due, std::max(input, nextTake_));
    if (bursting_) due = std::min(due, nextTake_);
  }
  if (endSeen_ != kNever && (msr_ & kMsrDcd)) due = std::min(due, endSeen_ + kCarrierHoldNs);
  return due;
}

void Uart::Service(int64_t now) {
  if (!line_ || lent_) return;
  line_->Service(now);
  Receive(now);
  UpdateModem(now);
  UpdateIrq();
}

bool Uart::AwaitsInput() const {
  return line_ && !lent_ && started_ && !(lsr_ & kLsrDr) && (mcr_ & kMcrRts) &&
         endSeen_ == kNever && !inputReady_ && !bursting_;
}

void Uart::InputReady(int64_t now) {
  inputReady_ = true;
  Service(now);
}

void Uart::Sample(int64_t now) {
  if (!line_ || lent_) return;
  UpdateModem(now);
}

void Uart::Connect(Line* line) {
  if (line_) line_->changed = nullptr;
  line_ = line;
  endSeen_ = kNever;
  if (!line_) return;
  line_->changed = [this] { UpdateModem(Now()); };
  line_->SetModemControl(mcr_ & kMcrDtr, mcr_ & kMcrRts);
  if (started_) line_->Start();
  UpdateModem(Now());
  UpdateIrq();
}

void Uart::Lend() {
  if (line_) lent_ = true;
}

}  // namespace pc
