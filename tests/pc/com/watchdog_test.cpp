// The carrier watchdog on a scripted line and the manual clock: a caller
// line that had carrier and lost it for 120 seconds is a caller gone; a port
// never opened, a line that never had carrier, and carrier that came back
// in time are not.
#include <gtest/gtest.h>

#include "pc/com/test_line.h"
#include "pc/door/test_machine.h"
#include "pc/machine/machine.h"
#include "pc/machine/uart.h"

namespace {

constexpr int64_t kSecond = 1000000000LL;
int64_t goneAt = -1;
pc::CallerGoneCause goneCause;

void NoteGone(pc::CallerGoneCause cause) {
  if (goneAt < 0) goneAt = pc::Now();
  goneCause = cause;
}

void RunUntil(int64_t at) {
  while (pc::Now() < at) pc::Halt();
}

struct Case {
  const char* name;
  bool open;           // the driver opens the port
  bool carrierAtOpen;  // carrier is there when it does
  int64_t backAfter;   // carrier comes back this long after the drop (-1: never)
  int64_t goneAfter;   // the caller is gone this long after the drop (-1: never)
};

TEST(Watchdog, EndsOnlyALineThatHadCarrierAndLostItForTwoMinutes) {
  const Case cases[] = {
      {"carrier lost", true, true, -1, 120 * kSecond},
      {"carrier back in time", true, true, 60 * kSecond, -1},
      {"port never opened", false, true, -1, -1},
      {"never had carrier", true, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::test::BuildMachine();
    pc::OnCallerGone(NoteGone);
    goneAt = -1;
    auto* line = pc::test::AttachScriptedLine(1);
    if (!c.carrierAtOpen) line->SetCarrier(false);
    if (c.open) pc::In(0x3F8 + pc::uart::kMsr);
    RunUntil(pc::Now() + 5 * kSecond);
    int64_t drop = pc::Now();
    line->SetCarrier(false);
    if (c.backAfter >= 0) line->SetCarrier(true, drop + c.backAfter);
    RunUntil(drop + 200 * kSecond);
    if (c.goneAfter < 0) {
      EXPECT_EQ(goneAt, -1);
      continue;
    }
    EXPECT_GE(goneAt - drop, c.goneAfter);
    EXPECT_LE(goneAt - drop, c.goneAfter + 2 * kSecond) << "looked at once a second";
    EXPECT_EQ(goneCause, pc::CallerGoneCause::Watchdog);
  }
}

}  // namespace
