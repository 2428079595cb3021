// The I/O bus: ports mapped to the devices that answer them by offset.
// Unmapped ports read FFh, as on a PC. Every access is a delivery point.
#include <algorithm>
#include <vector>

#include "pc/machine/machine.h"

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

bool Answers(const Mapping& x, uint16_t port) {
  return static_cast<uint16_t>(port - x.base) < x.count;
}

const Mapping* Find(uint16_t port) {
  if (bus.last < bus.io.size() && Answers(bus.io[bus.last], port)) return &bus.io[bus.last];
  for (size_t i = 0; i < bus.io.size(); ++i) {
    if (Answers(bus.io[i], port)) {
      bus.last = i;
      return &bus.io[i];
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
