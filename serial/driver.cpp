// The serial port driver and its interrupt routine (8250/16450, first 8259).
//
// Hardware facts the code leans on:
// - IIR bit 0 set means nothing pending; bits 1-2 name the source. Reading
//   IIR while it reports THR empty clears that source, so does writing THR.
// - MCR OUT2 gates the UART's interrupt onto the bus; RTS is what stops a
//   caller's modem under hardware flow control.
// - IRQ n is vector 8 + n and mask bit 1 << n on the 8259 (ports 0x20/0x21).
//   The 8259 gives the same IRQ again only after the end of interrupt.
// The main flow disables interrupts only around ring counts and indices, MCR
// writes and direct writes to THR; everything else it shares with the
// interrupt routine is a single-byte flag written in one store.
#include "serial/driver.h"
#include "serial/driver_state.h"

#include "pc/bios/bios.h"
#include "pc/machine/machine.h"

serial_detail::DriverState serial_detail::driverState;

namespace {

using serial_detail::DriverState;
using serial_detail::kRxSize;
using serial_detail::kRxStop;
using serial_detail::kTxSize;
using serial_detail::kTxLimit;

// UART register offsets from the base.
constexpr uint16_t kRbrThr = 0;
constexpr uint16_t kIer = 1;
constexpr uint16_t kIir = 2;
constexpr uint16_t kMcr = 4;
constexpr uint16_t kLsr = 5;
constexpr uint16_t kMsr = 6;

constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrDcd = 0x80;
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kLsrTxEmpty = 0x60;  // THR empty and transmitter empty
constexpr uint8_t kIirNone = 0x01;
constexpr uint8_t kIerAll = 0x0B;      // received data, THR empty, modem status
constexpr uint8_t kMcrOn = 0x0B;       // DTR, RTS, OUT2
constexpr uint8_t kMcrRtsOff = 0x09;   // DTR, OUT2
constexpr uint8_t kMcrPolled = 0x03;   // DTR, RTS; the interrupt stays off

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kEoi = 0x20;

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

// INT 14h functions.
constexpr uint8_t kBiosSend = 0x01;
constexpr uint8_t kBiosReceive = 0x02;
constexpr uint8_t kBiosStatus = 0x03;
constexpr uint8_t kBiosFlush = 0x08;

// Bounds for loops the behaviour leaves unbounded, so that a UART that never
// settles cannot hang the door.
constexpr int kDiscardPasses = 4096;
constexpr int kImmediatePasses = 65536;
constexpr int kIirPasses = 4096;

DriverState& S = serial_detail::driverState;

void ResetPollBudget() {
  S.budgetHigh = S.budgetResetHigh;
  S.budgetLow = S.budgetResetLow;
}

// One pass of a waiting loop. True once the budget is exhausted; a process
// that is ending on a signal cuts every wait at its deadline.
bool SpendPoll() {
  pc::Pause();
  if (pc::Terminating() && pc::Now() >= pc::TerminateDeadline()) return true;
  if (--S.budgetLow == 0) {
    S.budgetLow = S.budgetResetLow;
    if (--S.budgetHigh == 0) return true;
  }
  return false;
}

uint8_t Reg(uint16_t offset) { return pc::In(S.base + offset); }
void SetReg(uint16_t offset, uint8_t value) { pc::Out(S.base + offset, value); }

// Waits until the transmitter is empty, then writes the byte; for XON and
// XOFF only. The model and a real UART empty THR soon; the bound only keeps
// a dead UART from hanging the door.
void SendImmediate(uint8_t byte) {
  for (int pass = 0; pass < kImmediatePasses; ++pass) {
    if ((Reg(kLsr) & kLsrTxEmpty) == kLsrTxEmpty) break;
    pc::Pause();
  }
  SetReg(kRbrThr, byte);
}

// Called from the interrupt routine (and with interrupts disabled from the
// main flow's XON path): the next queued byte goes out, or the transmitter is
// marked idle while a hold is in force or nothing is queued.
void TransmitNext() {
  if (S.noCarrier) return;
  if (S.ctsHold || S.xoffHold || S.txCount == 0) {
    S.txIdle = true;
    return;
  }
  SetReg(kRbrThr, S.txRing[S.txRead]);
  S.txRead = (S.txRead + 1) % kTxSize;
  --S.txCount;
  // A byte is on its way: the next THR-empty interrupt carries on. Left set,
  // a CTS or XON restart would write THR again while it is still full.
  S.txIdle = false;
}

void ModemStatusChanged() {
  uint8_t msr = Reg(kMsr);
  S.lastModemStatus = msr;
  if (!(msr & kMsrDcd)) {
    S.noCarrier = true;
    return;
  }
  if (!(S.flow & FLOW_HARD)) return;
  if (!(msr & kMsrCts)) {
    S.ctsHold = true;
    return;
  }
  if (S.ctsHold) {
    S.ctsHold = false;
    if (S.txIdle) TransmitNext();
  }
}

void ByteReceived() {
  uint8_t byte = Reg(kRbrThr);
  if (S.flow & FLOW_SOFT) {
    if (byte == kXoff) {
      S.xoffHold = true;
      return;
    }
    if (byte == kXon) {
      bool wasHeld = S.xoffHold;
      S.xoffHold = false;
      if (wasHeld && S.txIdle) TransmitNext();
      return;
    }
  }
  // A byte that finds the ring full is dropped: the caller was stopped 16
  // bytes ago, and what was already taken keeps its order.
  if (S.rxCount < kRxSize) {
    S.rxRing[S.rxWrite] = byte;
    S.rxWrite = (S.rxWrite + 1) % kRxSize;
    ++S.rxCount;
  }
  if (S.rxCount >= kRxStop) {
    if (S.flow & FLOW_HARD) {
      S.rtsDropped = true;
      SetReg(kMcr, kMcrRtsOff);
    } else if ((S.flow & FLOW_SOFT) && !S.xoffSent) {
      S.xoffSent = true;
      SendImmediate(kXoff);
    }
  }
}

void SerialInterrupt() {
  // Other devices (the timer tick) are served while this runs.
  pc::EnableInterrupts();
  for (int pass = 0; pass < kIirPasses; ++pass) {
    uint8_t iir = Reg(kIir);
    if (iir & kIirNone) break;
    switch ((iir >> 1) & 3) {
      case 0: ModemStatusChanged(); break;
      case 1: TransmitNext(); break;
      case 2: ByteReceived(); break;
      case 3: S.lastLineStatus = Reg(kLsr); break;
    }
  }
  // As at an interrupt's entry, for the previous owner; and no nesting of
  // this IRQ between the end of interrupt and the return.
  pc::DisableInterrupts();
  if (S.chain && S.savedVector) {
    S.savedVector();
  } else {
    pc::Out(kPicCommand, kEoi);
  }
}

// INT 14h status: AH line status, AL modem status.
uint16_t BiosStatus() { return pc::bios::Serial(kBiosStatus, S.portIndex, 0); }

int RxReadyIntr() {
  pc::DisableInterrupts();
  int result = S.noCarrier ? -1 : (S.rxCount > 0 ? 1 : 0);
  pc::EnableInterrupts();
  return result;
}

int ReceiveIntr() {
  uint8_t byte;
  for (;;) {
    pc::DisableInterrupts();
    if (S.noCarrier) {
      pc::EnableInterrupts();
      return -1;
    }
    if (S.rxCount > 0) break;
    pc::EnableInterrupts();
    pc::Pause();
  }
  byte = S.rxRing[S.rxRead];
  S.rxRead = (S.rxRead + 1) % kRxSize;
  --S.rxCount;
  pc::EnableInterrupts();
  // Receiving resumes as soon as one byte has been taken.
  if (S.rtsDropped) {
    pc::DisableInterrupts();
    SetReg(kMcr, kMcrOn);
    S.rtsDropped = false;
    pc::EnableInterrupts();
  }
  if (S.xoffSent) {
    // Not between two of the handler's writes to THR.
    pc::DisableInterrupts();
    SendImmediate(kXon);
    S.xoffSent = false;
    pc::EnableInterrupts();
  }
  return byte;
}

int SendIntr(uint8_t byte) {
  pc::DisableInterrupts();
  // While the caller holds us with XOFF the byte is queued instead, so it
  // goes out with the oldest ones when XON comes.
  if (S.txIdle && S.txCount == 0 && !S.xoffHold) {
    ResetPollBudget();
    pc::EnableInterrupts();
    // CTS is needed whatever the flow setting.
    for (;;) {
      if (S.noCarrier || !(S.lastModemStatus & kMsrDcd)) return -1;
      if (S.lastModemStatus & kMsrCts) break;
      if (SpendPoll()) return 1;
    }
    ResetPollBudget();
    while ((S.lastLineStatus & kLsrTxEmpty) != kLsrTxEmpty) {
      if (SpendPoll()) return 1;
    }
    pc::DisableInterrupts();
    if (S.txIdle && S.txCount == 0 && !S.xoffHold) {
      SetReg(kRbrThr, byte);
      S.txIdle = false;
      pc::EnableInterrupts();
      return 0;
    }
    // An XOFF came in while we waited: queue after all.
  }
  if (S.noCarrier) {
    pc::EnableInterrupts();
    return -1;
  }
  ResetPollBudget();
  while (S.txCount >= kTxLimit) {
    pc::EnableInterrupts();
    if (S.noCarrier) return -1;
    if (SpendPoll()) return 1;
    pc::DisableInterrupts();
  }
  S.txRing[S.txWrite] = byte;
  S.txWrite = (S.txWrite + 1) % kTxSize;
  ++S.txCount;
  // The ring may have run empty while we waited for room, and the idle
  // transmitter gets no more THR-empty interrupts: without a start here the
  // byte, and every one queued after it, would stay in the ring.
  if (S.txIdle && !S.ctsHold && !S.xoffHold && (Reg(kLsr) & kLsrThrEmpty)) TransmitNext();
  pc::EnableInterrupts();
  return 0;
}

int DrainIntr() {
  ResetPollBudget();
  for (;;) {
    if (S.noCarrier) return -1;
    pc::DisableInterrupts();
    int count = S.txCount;
    pc::EnableInterrupts();
    if (count == 0) return 0;
    if (SpendPoll()) return 1;
  }
}

int SendPort(uint8_t byte) {
  ResetPollBudget();
  for (;;) {
    uint8_t msr = Reg(kMsr);
    if (!(msr & kMsrDcd)) return -1;
    if (msr & kMsrCts) break;
    if (SpendPoll()) return 1;
  }
  ResetPollBudget();
  while ((Reg(kLsr) & kLsrTxEmpty) != kLsrTxEmpty) {
    if (SpendPoll()) return 1;
  }
  SetReg(kRbrThr, byte);
  return 0;
}

}  // namespace

int SerialOpen(int16_t portIndex, const PortConfig& port) {
  const int16_t irq = port.irq, access = port.access, flow = port.flow, chain = port.chain;
  if (irq < 0 || irq > 7) return -1;
  if (access < 0 || access > 2 || flow < 0 || flow > 3 || chain < 0 || chain > 1) return -1;
  // Saving what we installed ourselves would make the close restore us.
  if (S.open) SerialClose();

  S.portIndex = static_cast<uint16_t>(portIndex);
  S.base = static_cast<uint16_t>(port.base);
  S.vector = static_cast<uint8_t>(8 + irq);
  S.mask = static_cast<uint8_t>(1 << irq);
  S.access = access;
  S.flow = flow;
  S.chain = chain;

  S.rxWrite = S.rxRead = S.rxCount = 0;
  S.txWrite = S.txRead = S.txCount = 0;
  S.noCarrier = S.ctsHold = S.rtsDropped = S.xoffHold = S.xoffSent = false;
  S.txIdle = true;

  pc::DisableInterrupts();
  S.savedMask = pc::In(kPicMask);
  S.savedIer = Reg(kIer);
  S.savedMcr = Reg(kMcr);
  S.savedVector = pc::GetVector(S.vector);
  S.lastLineStatus = kLsrTxEmpty;
  S.lastModemStatus = Reg(kMsr);

  if (access == ACCESS_INTR) {
    pc::SetVector(S.vector, SerialInterrupt);
    pc::Out(kPicMask, pc::In(kPicMask) & static_cast<uint8_t>(~S.mask));
    SetReg(kIer, kIerAll);
    SetReg(kMcr, kMcrOn);
    // Whatever the UART had pending is discarded.
    for (int pass = 0; pass < kDiscardPasses; ++pass) {
      Reg(kMsr);
      Reg(kLsr);
      Reg(kRbrThr);
      if (Reg(kIir) & kIirNone) break;
    }
  } else {
    SetReg(kIer, 0x00);
    SetReg(kMcr, kMcrPolled);
  }
  S.open = true;
  pc::EnableInterrupts();
  return 0;
}

void SerialClose() {
  if (!S.open) return;
  pc::DisableInterrupts();
  pc::Out(kPicMask, S.savedMask);
  SetReg(kIer, S.savedIer);
  SetReg(kMcr, S.savedMcr);
  pc::SetVector(S.vector, S.savedVector);
  S.open = false;
  pc::EnableInterrupts();
}

bool SerialIsOpen() { return S.open; }

int SerialRxReady() {
  if (!S.open) return -1;
  switch (S.access) {
    case ACCESS_BIOS: {
      uint16_t status = BiosStatus();
      if (!(status & kMsrDcd)) return -1;
      // The BIOS receives only while DSR is on; without it a receive would
      // sit out its time-out and give no byte.
      return ((status >> 8) & kLsrDataReady) && (status & kMsrDsr) ? 1 : 0;
    }
    case ACCESS_PORT:
      if (!(Reg(kMsr) & kMsrDcd)) return -1;
      return Reg(kLsr) & kLsrDataReady ? 1 : 0;
    default:
      return RxReadyIntr();
  }
}

uint16_t SerialStatus() {
  if (!S.open) return 0;
  switch (S.access) {
    case ACCESS_BIOS:
      return BiosStatus();
    case ACCESS_PORT: {
      uint8_t lsr = Reg(kLsr);
      return static_cast<uint16_t>(lsr << 8 | Reg(kMsr));
    }
    default:
      return static_cast<uint16_t>(S.lastLineStatus << 8 | S.lastModemStatus);
  }
}

int SerialReceive() {
  if (!S.open) return -1;
  if (S.access == ACCESS_INTR) return ReceiveIntr();
  for (;;) {
    int ready = SerialRxReady();
    if (ready < 0) return -1;
    if (ready == 0) {
      pc::Pause();
      continue;
    }
    if (S.access == ACCESS_PORT) return Reg(kRbrThr);
    // A BIOS time-out (DSR dropped meanwhile) received nothing: AL is no byte.
    uint16_t ax = pc::bios::Serial(kBiosReceive, S.portIndex, 0);
    if (!(ax & 0x8000)) return ax & 0xFF;
  }
}

int SerialSend(uint8_t byte) {
  if (!S.open) return -1;
  switch (S.access) {
    case ACCESS_BIOS: {
      if (!(BiosStatus() & kMsrDcd)) return -1;
      uint16_t ax = pc::bios::Serial(kBiosSend, S.portIndex, byte);
      return ax & 0x8000 ? 1 : 0;
    }
    case ACCESS_PORT:
      return SendPort(byte);
    default:
      return SendIntr(byte);
  }
}

// The ring takes the bytes, the transmitter is started when idle, and the
// interrupt routine sends them one holding-register-empty interrupt after
// the other: one interrupt for the text, not one a byte.
bool SerialSendAtOnce(const uint8_t* bytes, int count) {
  if (!S.open || S.access != ACCESS_INTR || count <= 0) return false;
  pc::DisableInterrupts();
  bool direct = S.txIdle && S.txCount == 0;
  bool ready = !S.noCarrier && (S.lastModemStatus & kMsrDcd) && (S.lastModemStatus & kMsrCts) &&
               !S.ctsHold && !S.xoffHold && S.txCount + count <= kTxLimit &&
               (!direct || (S.lastLineStatus & kLsrTxEmpty) == kLsrTxEmpty);
  if (!ready) {
    pc::EnableInterrupts();
    return false;
  }
  for (int i = 0; i < count; ++i) {
    S.txRing[S.txWrite] = bytes[i];
    S.txWrite = (S.txWrite + 1) % kTxSize;
  }
  S.txCount += count;
  if (S.txIdle && (Reg(kLsr) & kLsrThrEmpty)) TransmitNext();
  pc::EnableInterrupts();
  return true;
}

int SerialDrain() {
  if (!S.open) return -1;
  switch (S.access) {
    case ACCESS_BIOS:
      if (!(BiosStatus() & kMsrDcd)) return -1;
      pc::bios::Serial(kBiosFlush, S.portIndex, 0);
      return 0;
    case ACCESS_PORT:
      return Reg(kMsr) & kMsrDcd ? 0 : -1;
    default:
      return DrainIntr();
  }
}
