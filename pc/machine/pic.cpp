// The 8259 interrupt controller, a device on the bus at 20h-21h.
//
// Facts of the chip that matter here: requests are edge triggered (a line
// that stays high after EOI raises nothing new), IRQ 0 has the highest
// priority, a request is taken only when no request of equal or higher
// priority is in service, and the non-specific EOI (20h to port 20h) clears
// the highest in-service bit. Port 21h is the mask register; reading port
// 20h gives the request register (OCW3's default).
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

constexpr uint16_t kPicBase = 0x20;
constexpr uint16_t kCommand = 0;
constexpr uint16_t kMask = 1;
constexpr uint8_t kEoi = 0x20;

class Pic final : public IoDevice {
 public:
  uint8_t Read(uint16_t offset) override { return offset == kCommand ? irr : imr; }

  void Write(uint16_t offset, uint8_t value) override {
    if (offset == kMask) {
      imr = value;
      return;
    }
    if (value != kEoi) return;
    for (int irq = 0; irq < 8; ++irq)
      if (isr & (1u << irq)) {
        isr &= ~(1u << irq);
        return;
      }
  }

  uint8_t imr = 0xF8;  // timer, keyboard and cascade unmasked, as DOS leaves it
  uint8_t irr = 0;
  uint8_t isr = 0;
  uint8_t lines = 0;  // the request inputs' levels, for edge detection
};
Pic pic;

}  // namespace

namespace internal {

void ResetPic() {
  pic = Pic();
  MapIo(kPicBase, 2, &pic);
}

int PendingIrq() {
  unsigned ready = pic.irr & ~pic.imr & 0xFFu;
  if (!ready) return -1;
  int irq = __builtin_ctz(ready);  // the highest priority requested
  unsigned equalOrHigher = (2u << irq) - 1;
  return pic.isr & equalOrHigher ? -1 : irq;
}

void AcknowledgeIrq(int irq) {
  uint8_t bit = 1u << irq;
  pic.irr &= ~bit;
  pic.isr |= bit;
}

}  // namespace internal

void SetIrq(int irq, bool level) {
  if (irq < 0 || irq > 7) return;
  uint8_t bit = 1u << irq;
  if (level && !(pic.lines & bit)) pic.irr |= bit;
  if (level)
    pic.lines |= bit;
  else
    pic.lines &= ~bit;
}

}  // namespace pc
