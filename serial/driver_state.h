// The driver's state, shared by the driver and its test seams only.
#pragma once

#include <cstdint>

#include "pc/machine/machine.h"

namespace serial_detail {

constexpr int kRxSize = 64;
constexpr int kRxStop = 48;     // 16 bytes of room for what is still on its way
constexpr int kTxSize = 1024;
constexpr int kTxLimit = 1008;  // senders wait from here on

struct DriverState {
  bool open = false;
  uint16_t portIndex = 0;
  uint16_t base = 0;
  uint8_t vector = 0;
  uint8_t mask = 0;
  int access = 0;
  int flow = 0;
  int chain = 0;
  uint8_t savedMask = 0;
  uint8_t savedIer = 0;
  uint8_t savedMcr = 0;
  pc::Isr savedVector = nullptr;

  // Shared with the interrupt routine. Interrupts are taken only inside pc/
  // calls, which the compiler cannot see through, so plain stores suffice.
  uint8_t lastLineStatus = 0;
  uint8_t lastModemStatus = 0;

  uint8_t rxRing[kRxSize] = {};
  int rxWrite = 0, rxRead = 0;
  int rxCount = 0;
  uint8_t txRing[kTxSize] = {};
  int txWrite = 0, txRead = 0;
  int txCount = 0;

  bool noCarrier = false;
  bool ctsHold = false;
  bool xoffHold = false;
  bool rtsDropped = false;
  bool xoffSent = false;
  bool txIdle = true;

  // PollBudget: the low counter runs down from budgetResetLow; each time it
  // reaches 0 the high one is decremented; exhausted when the high one is 0.
  uint16_t budgetHigh = 0, budgetLow = 0;
  uint16_t budgetResetHigh = 4096, budgetResetLow = 4096;
};
extern DriverState driverState;

}  // namespace serial_detail
