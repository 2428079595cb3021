// The machine core: timer grid, 8259 priorities and edges, vectors, waits.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/test_machine.h"

namespace {

int timerCalls = 0;
int serialCalls = 0;
pc::Isr savedTimer = nullptr;
// The handler found at vector 8 is called on, so the BIOS tick count moves with timerCalls and
// both can be compared with 92.
void CountingTimer() {
  ++timerCalls;
  savedTimer();
}

TEST(Machine, TimerTicksOnTheGridAndChainsToTheBios) {
  pc::test::BuildMachine();
  savedTimer = pc::GetVector(8);
  pc::SetVector(8, CountingTimer);
  timerCalls = 0;
  uint32_t before = pc::BiosTickCount();
  // The clock jumps over 91 periods in one step, which must give one call.
  pc::test::Advance(pc::TickNs(91) - pc::Now());
  EXPECT_EQ(timerCalls, 1);  // the missed periods are dropped, not replayed
  for (int i = 0; i < 91; ++i) pc::Halt();
  EXPECT_EQ(timerCalls, 92);
  EXPECT_EQ(pc::BiosTickCount() - before, 92u);
  // The jump ended at tick 91 and each of the 91 halts moved one tick on: 91 + 91 = 182, the same
  // as 92 + 91 - 1.
  EXPECT_EQ(pc::Now(), pc::TickNs(92 + 91 - 1));
}

TEST(Machine, HaltAdvancesTheManualClockToTheNextTick) {
  pc::test::BuildMachine();
  pc::Halt();
  EXPECT_EQ(pc::Now(), pc::TickNs(1));
  pc::Halt();
  EXPECT_EQ(pc::Now(), pc::TickNs(2));
}

void SerialRoutine() {
  ++serialCalls;
  // The end-of-interrupt command. Without it IRQ 4 stays in service and the 8259 holds back its
  // next request.
  pc::Out(0x20, 0x20);
}

TEST(Machine, EdgeTriggeredRequestsRespectMaskAndInService) {
  pc::test::BuildMachine();
  serialCalls = 0;
  pc::SetVector(8 + 4, SerialRoutine);
  pc::SetIrq(4, true);
  pc::Deliver();
  EXPECT_EQ(serialCalls, 0) << "IRQ 4 is masked as DOS leaves it";
  pc::Out(0x21, pc::In(0x21) & ~0x10);
  EXPECT_EQ(serialCalls, 1) << "a latched request is taken once unmasked";
  pc::Deliver();
  EXPECT_EQ(serialCalls, 1) << "a line that stays high raises nothing new";
  // The line has to fall before it can rise again and make a new edge. That edge is latched while
  // interrupts are off and taken by EnableInterrupts.
  pc::SetIrq(4, false);
  pc::DisableInterrupts();
  pc::SetIrq(4, true);
  pc::Deliver();
  EXPECT_EQ(serialCalls, 1);
  pc::EnableInterrupts();
  EXPECT_EQ(serialCalls, 2);
}

TEST(Machine, UnmappedPortsReadFF) {
  pc::test::BuildMachine();
  EXPECT_EQ(pc::In(0x3F8 + 5), 0xFF);
}

TEST(MachineDeathTest, ExitRunsRoutinesInReverseOrder) {
  // Exit(-1) is seen as 255 because the host keeps the low eight bits of a status.
  EXPECT_EXIT(
      {
        pc::test::BuildMachine();
        pc::AtExit([] { fputs("first\n", stderr); });
        pc::AtExit([] { fputs("second\n", stderr); });
        pc::Exit(-1);
      },
      testing::ExitedWithCode(255), "second\nfirst\n");
}

}  // namespace
