// INT 14h on the UART of COM(port+1): send, receive, status, and the FOSSIL
// flush, polled as a PC BIOS polls, with its time-out bit.
#include "pc/bios/bios.h"
#include "pc/com/internal.h"
#include "pc/machine/machine.h"
#include "pc/machine/uart.h"

namespace pc::bios {
namespace {

using namespace uart;

constexpr uint8_t kTimeOut = 0x80;                  // AH bit 7
constexpr int64_t kBiosTimeOutNs = 1000000000LL;    // the BIOS's poll loop, about 1 s
constexpr int64_t kFlushLimitNs = 60 * 1000000000LL;

// Polls until the condition holds or the BIOS's time-out has run out.
template <typename Ready>
bool PollUntil(Ready ready) {
  int64_t deadline = Now() + kBiosTimeOutNs;
  while (!ready()) {
    if (Now() >= deadline) return false;
    HaltOrPause();
  }
  return true;
}

// DTR and RTS on, OUT1 and OUT2 kept. A PC BIOS drops RTS while it receives;
// here RTS stays on, since the line sends nothing while RTS is off.
void RaiseDtrRts(uint16_t base) {
  Out(base + kMcr, (In(base + kMcr) & (kMcrOut1 | kMcrOut2)) | kMcrDtr | kMcrRts);
}

}  // namespace

uint16_t Serial(uint8_t function, uint8_t port, uint8_t al) {
  Deliver();
  Uart* uart = lines::ComUart(port + 1);
  if (!uart) return function == 0x03 ? 0 : static_cast<uint16_t>((kTimeOut << 8) | al);
  uint16_t base = uart->base();
  switch (function) {
    case 0x00:  // initialise: the speed and framing stay as found
    case 0x03:  // status
      return static_cast<uint16_t>((In(base + kLsr) << 8) | In(base + kMsr));
    case 0x01: {  // send AL
      RaiseDtrRts(base);
      bool ok = PollUntil([&] {
        return (In(base + kMsr) & (kMsrDsr | kMsrCts)) == (kMsrDsr | kMsrCts) &&
               (In(base + kLsr) & kLsrThre);
      });
      if (!ok) return static_cast<uint16_t>(((In(base + kLsr) | kTimeOut) << 8) | al);
      Out(base + kThr, al);
      return static_cast<uint16_t>((In(base + kLsr) << 8) | al);
    }
    case 0x02: {  // receive into AL
      RaiseDtrRts(base);
      bool ok = PollUntil([&] {
        return (In(base + kMsr) & kMsrDsr) && (In(base + kLsr) & kLsrDr);
      });
      if (!ok) return static_cast<uint16_t>(((In(base + kLsr) & kLsrErrors) | kTimeOut) << 8);
      uint8_t lsr = In(base + kLsr);
      uint8_t byte = In(base + kRbr);
      return static_cast<uint16_t>(((lsr & kLsrErrors) << 8) | byte);
    }
    case 0x08:  // FOSSIL: wait until the output has gone
      lines::Drain(uart, Now() + kFlushLimitNs);
      return 0;
    default:
      return 0;
  }
}

}  // namespace pc::bios
