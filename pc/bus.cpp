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
  size_t last = 0;  // the mapping that answered last: a driver's loop stays on one device
};
BusState bus;

const Mapping* Find(uint16_t port) {
  if (bus.last < bus.io.size()) {
    const Mapping& x = bus.io[bus.last];
    if (port >= x.base && port < x.base + x.count) return &x;
  }
  for (size_t i = 0; i < bus.io.size(); ++i) {
    const Mapping& x = bus.io[i];
    if (port >= x.base && port < x.base + x.count) {
      bus.last = i;
      return &x;
    }
  }
  return nullptr;
}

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

bool IoMapped(uint16_t port) { return Find(port) != nullptr; }

uint8_t In(uint16_t port) {
  Deliver();
  const Mapping* x = Find(port);
  return x ? x->device->Read(port - x->base) : 0xFF;
}

void Out(uint16_t port, uint8_t value) {
  if (const Mapping* x = Find(port)) x->device->Write(port - x->base, value);
  Deliver();
}

}  // namespace pc
