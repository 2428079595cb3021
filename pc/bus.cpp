// The I/O bus: ports mapped to the devices that answer them by offset.
// Unmapped ports read FFh, as on a PC. Every access is a delivery point.
#include <algorithm>
#include <vector>

#include "pc/machine.h"

namespace pc {
namespace {

struct Mapping {
  uint16_t base;
  uint16_t count;
  IoDevice* device;
};

struct BusState {
  std::vector<Mapping> io;
};
BusState bus;

}  // namespace

namespace internal {
void ResetBus() { bus = BusState(); }
}  // namespace internal

void MapIo(uint16_t base, uint16_t count, IoDevice* device) {
  bus.io.push_back({base, count, device});
}

void UnmapIo(IoDevice* device) {
  std::erase_if(bus.io, [&](const Mapping& x) { return x.device == device; });
}

bool IoMapped(uint16_t port) {
  for (const Mapping& x : bus.io)
    if (port >= x.base && port < x.base + x.count) return true;
  return false;
}

uint8_t In(uint16_t port) {
  Deliver();
  for (const Mapping& x : bus.io)
    if (port >= x.base && port < x.base + x.count) return x.device->Read(port - x.base);
  return 0xFF;
}

void Out(uint16_t port, uint8_t value) {
  for (const Mapping& x : bus.io)
    if (port >= x.base && port < x.base + x.count) {
      x.device->Write(port - x.base, value);
      break;
    }
  Deliver();
}

}  // namespace pc
