// Port operations: the caller's line as the rest of the system sees it; each
// is idle while ActivePort is 0 (a local session).
#include "serial/port_ops.h"

#include "serial/driver.h"

namespace {
constexpr uint16_t kCarrierDetect = 0x80;  // DCD in the modem-status byte
}

int16_t ActivePort = 0;

int CarrierLost() {
  if (ActivePort == 0) return 0;
  return (SerialStatus() & kCarrierDetect) ? 0 : 1;
}

int RemoteCharWaiting() {
  if (ActivePort == 0) return 0;
  return SerialRxReady() == 1 ? 2 : 0;
}

// 0 also stands for a lost carrier, as a NUL or 0x80 from the caller does.
int RemoteReadChar() {
  if (ActivePort == 0) return 0;
  int byte = SerialReceive();
  if (byte < 0) return 0;
  return byte & 0x7F;
}

int RemoteSendChar(int ch) {
  if (ActivePort == 0) return 0;
  if (CarrierLost()) return -1;
  SerialSend(static_cast<uint8_t>(ch));
  return 0;
}

bool RemoteSendAtOnce(const uint8_t* bytes, int count) {
  if (ActivePort == 0 || CarrierLost()) return false;
  return SerialSendAtOnce(bytes, count);
}

int RemoteDrain() {
  if (ActivePort == 0) return 0;
  return SerialDrain();
}
