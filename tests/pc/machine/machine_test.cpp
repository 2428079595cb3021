// The machine core: timer grid, 8259 priorities and edges, vectors, waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include "pc/door/test_machine.h"
#include "pc/machine/host_wait.h"
#include "pc/machine/machine.h"
#include "pc/utility/utility_machine.h"

namespace {

int timerCalls = 0;
int serialCalls = 0;
pc::Isr savedTimer = nullptr;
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
  pc::test::Advance(pc::TickNs(91) - pc::Now());
  EXPECT_EQ(timerCalls, 1);  // the missed periods are dropped, not replayed
  for (int i = 0; i < 91; ++i) pc::Halt();
  EXPECT_EQ(timerCalls, 92);
  EXPECT_EQ(pc::BiosTickCount() - before, 92u);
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
  pc::SetIrq(4, false);
  pc::DisableInterrupts();
  pc::SetIrq(4, true);
  pc::Deliver();
  EXPECT_EQ(serialCalls, 1);
  pc::EnableInterrupts();
  EXPECT_EQ(serialCalls, 2);
}

// A loop that looked for work, found none, and halts just after an interrupt
// brought some (a key into the driver's ring) looks again at once: a halt
// with a far deadline never sleeps through it.
TEST(Machine, AHaltAfterAnInterruptReturnsAtOnce) {
  pc::test::BuildMachine();
  serialCalls = 0;
  pc::SetVector(8 + 4, SerialRoutine);
  pc::Out(0x21, pc::In(0x21) & ~0x10);
  pc::Halt();
  pc::SetIrq(4, true);
  pc::SetIrq(4, false);
  pc::Deliver();
  ASSERT_EQ(serialCalls, 1);
  int64_t before = pc::Now();
  pc::HaltUntil(before + 100 * 1000000000LL);
  EXPECT_EQ(pc::Now(), before) << "the halt came after the interrupt";
  pc::HaltUntil(before + 100 * 1000000000LL);
  EXPECT_EQ(pc::Now(), before + 100 * 1000000000LL) << "nothing since: it sleeps";
}

TEST(Machine, UnmappedPortsReadFF) {
  pc::test::BuildMachine();
  EXPECT_EQ(pc::In(0x3F8 + 5), 0xFF);
}

TEST(MachineDeathTest, ExitRunsRoutinesInReverseOrder) {
  EXPECT_EXIT(
      {
        pc::test::BuildMachine();
        pc::AtExit([] { fputs("first\n", stderr); });
        pc::AtExit([] { fputs("second\n", stderr); });
        pc::Exit(-1);
      },
      testing::ExitedWithCode(255), "second\nfirst\n");
}

// The host wait on the host clock: a watched descriptor ends it at once, a
// watcher's deadline ends it in time, and nothing else does.
class PipeWatcher final : public pc::host::Watcher {
 public:
  explicit PipeWatcher(int fd) : fd_(fd) {}
  void Watch(pc::host::WaitSet& set) override { set.Add(fd_, POLLIN); }
  void Ready(int64_t) override { ++ready; }
  int64_t Deadline() const override { return deadline; }
  int ready = 0;
  int64_t deadline = pc::kNever;

 private:
  int fd_;
};

TEST(HostWait, EndsOnADescriptorOrADeadline) {
  pc::BuildForUtility();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  PipeWatcher w(p[0]);
  pc::host::Add(&w);
  int64_t start = pc::Now();
  pc::host::Wait(start + 20000000);
  EXPECT_EQ(w.ready, 0);
  EXPECT_GE(pc::Now() - start, 20000000) << "nothing reported: the wait lasts to its end";
  ASSERT_EQ(write(p[1], "x", 1), 1);
  start = pc::Now();
  pc::host::Wait(start + 5000000000LL);
  EXPECT_EQ(w.ready, 1);
  EXPECT_LT(pc::Now() - start, 1000000000LL);
  char c;
  ASSERT_EQ(read(p[0], &c, 1), 1);
  w.deadline = pc::Now() + 10000000;
  start = pc::Now();
  pc::host::Wait(start + 5000000000LL);
  EXPECT_LT(pc::Now() - start, 1000000000LL) << "a watcher's deadline ends the wait";
  pc::host::Remove(&w);
  close(p[0]);
  close(p[1]);
}

}  // namespace
