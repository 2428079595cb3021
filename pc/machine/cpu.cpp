// The CPU's interrupt flag and vector table, and the taking of interrupts
// at delivery points: the flag cleared, the routine run, the flag restored
// as IRET does.
#include "pc/machine/internal.h"
#include "pc/machine/machine.h"

namespace pc {
namespace {

constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEoi = 0x20;

struct CpuState {
  bool interruptFlag = true;
  Isr vectors[256] = {};
  uint32_t biosTicks = 0;
  uint64_t taken = 0;  // interrupts taken since the machine was built
};
CpuState cpu;

void BiosTimerRoutine() {
  ++cpu.biosTicks;
  Out(kPicCommand, kEoi);
}

void UnusedIrqRoutine() { Out(kPicCommand, kEoi); }
void IretRoutine() {}

}  // namespace

namespace internal {

void ResetCpu() {
  cpu = CpuState();
  for (auto& v : cpu.vectors) v = IretRoutine;
  for (int irq = 0; irq < 8; ++irq) cpu.vectors[8 + irq] = UnusedIrqRoutine;
  cpu.vectors[8] = BiosTimerRoutine;
}

void TakeInterrupts() {
  while (cpu.interruptFlag) {
    int irq = PendingIrq();
    if (irq < 0) return;
    AcknowledgeIrq(irq);
    ++cpu.taken;
    cpu.interruptFlag = false;
    cpu.vectors[8 + irq]();
    cpu.interruptFlag = true;  // IRET restores the flag
  }
}

uint64_t InterruptsTaken() { return cpu.taken; }

}  // namespace internal

uint32_t BiosTickCount() { return cpu.biosTicks; }

void DisableInterrupts() { cpu.interruptFlag = false; }

void EnableInterrupts() {
  cpu.interruptFlag = true;
  Deliver();
}

bool InterruptsEnabled() { return cpu.interruptFlag; }

Isr GetVector(uint8_t vector) {
  Deliver();
  return cpu.vectors[vector];
}

void SetVector(uint8_t vector, Isr routine) {
  cpu.vectors[vector] = routine ? routine : IretRoutine;
  Deliver();
}

}  // namespace pc
