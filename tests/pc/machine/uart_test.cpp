// The 8250 model on a scripted line: registers, interrupt sources, pacing,
// RTS back-pressure and the carrier after a hang-up.
#include <gtest/gtest.h>

#include <vector>

#include "pc/bios/bios.h"
#include "pc/com/serial_lines.h"
#include "pc/com/test_line.h"
#include "pc/door/test_machine.h"
#include "pc/host/host_lines.h"
#include "pc/machine/line.h"
#include "pc/machine/machine.h"
#include "pc/machine/uart.h"

namespace {

using namespace pc::uart;
// The COM1 base. Reg and SetReg reach this port only; tests on COM2 and the other bases pass their
// addresses to pc::In.
constexpr uint16_t kBase = 0x3F8;
constexpr int64_t kMs = 1000000;

// A read through here has the chip's side effects: RBR, IIR and MSR reads clear state. That is why
// some tests call Reg and drop the result.
uint8_t Reg(uint16_t offset) { return pc::In(kBase + offset); }
void SetReg(uint16_t offset, uint8_t value) { pc::Out(kBase + offset, value); }

// Halts until LSR shows a byte, at most n times.
bool WaitByte(int n = 100) {
  // LSR is looked at before each halt, so a byte already there costs no time. A byte that comes
  // during the last halt is not seen: n = 100 means 100 looks and 100 halts, then false.
  for (int i = 0; i < n; ++i) {
    if (Reg(kLsr) & kLsrDr) return true;
    pc::Halt();
  }
  return false;
}

TEST(Uart, RegistersBehaveAsOnA16450) {
  pc::test::BuildMachine();
  auto* line = pc::test::AttachScriptedLine(1);
  EXPECT_EQ(Reg(kLsr) & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);
  EXPECT_EQ(Reg(kMcr), kMcrDtr | kMcrRts) << "DTR and RTS on, as a BBS leaves them";
  EXPECT_EQ(Reg(kIir), kIirNone);

  // Two bytes go out with no halt between them, so neither may overwrite the other. 0xFF also
  // shows that all eight bits pass.
  SetReg(kThr, 'A');
  SetReg(kThr, 0xFF);
  EXPECT_EQ(line->Output(), "A\xFF");
  EXPECT_EQ(Reg(kLsr) & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt) << "empty again at once";

  SetReg(kScr, 0x5A);
  EXPECT_EQ(Reg(kScr), 0x5A);

  // The divisor latch is kept, and hides neither RBR nor IER afterwards.
  SetReg(kIer, 0x05);
  // With DLAB set, offsets 0 and 1 are the divisor latch instead of THR/RBR and IER. The next two
  // writes therefore store the divisor 000Ch, which is 12 (115200 / 12 = 9600 baud), and send
  // nothing.
  SetReg(kLcr, kLcrDlab | 0x03);
  SetReg(kThr, 0x0C);
  SetReg(kIer, 0x00);
  EXPECT_EQ(Reg(kRbr), 0x0C);
  EXPECT_EQ(Reg(kIer), 0x00);
  SetReg(kLcr, 0x03);
  // The 0x00 written under DLAB went to the latch, so IER still holds the 0x05 from before.
  EXPECT_EQ(Reg(kIer), 0x05);
  EXPECT_EQ(line->Output(), "A\xFF") << "divisor writes never reach the line";

  line->Input("x");
  ASSERT_TRUE(WaitByte());
  EXPECT_EQ(Reg(kRbr), 'x');
  EXPECT_EQ(Reg(kLsr) & kLsrDr, 0) << "reading RBR clears data ready";

  // A write to MCR replaces the whole register, so naming OUT2 alone drops both DTR and RTS.
  SetReg(kMcr, kMcrOut2);
  EXPECT_FALSE(line->Dtr());
  EXPECT_FALSE(line->Rts());
  SetReg(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_TRUE(line->Dtr());
  EXPECT_TRUE(line->Rts());
}

TEST(Uart, ModemStatusDeltasAndTheirClearing) {
  pc::test::BuildMachine();
  auto* line = pc::test::AttachScriptedLine(1);
  EXPECT_EQ(Reg(kMsr), kMsrDcd | kMsrCts | kMsrDsr);
  line->SetCts(false);
  line->SetCarrier(false);
  // Both changes came before one read, so their delta bits are reported together, next to the one
  // level still on, DSR.
  EXPECT_EQ(Reg(kMsr), kMsrDsr | kMsrDcts | kMsrDdcd);
  EXPECT_EQ(Reg(kMsr), kMsrDsr) << "reading MSR clears the deltas";
  line->SetRing(true);
  EXPECT_EQ(Reg(kMsr), kMsrDsr | kMsrRi) << "RI's delta is its trailing edge";
  line->SetRing(false);
  line->SetDsr(false);
  // No level is left on, so only the two deltas remain: the ring's trailing edge and the DSR
  // change.
  EXPECT_EQ(Reg(kMsr), kMsrTeri | kMsrDdsr);
}

TEST(Uart, IirReportsTheHighestSourceAndReadsClearThem) {
  pc::test::BuildMachine();
  auto* line = pc::test::AttachScriptedLine(1);
  SetReg(kIer, 0x0F);
  EXPECT_EQ(Reg(kIir), kIirThre) << "enabling THR empty raises it at once";
  EXPECT_EQ(Reg(kIir), kIirNone) << "reading IIR cleared it";

  // Writing the same value again raises THR empty although its enable bit was already on. With the
  // byte and the CTS change, three sources are then pending, and the reads below must meet them in
  // the order received data, THR empty, modem status.
  SetReg(kIer, 0x0F);  // THR empty again
  line->Input("a");
  line->SetCts(false);
  ASSERT_TRUE(WaitByte());
  EXPECT_EQ(Reg(kIir), kIirRx);
  EXPECT_EQ(Reg(kIir), kIirRx) << "data stays until RBR is read";
  Reg(kRbr);
  EXPECT_EQ(Reg(kIir), kIirThre);
  EXPECT_EQ(Reg(kIir), kIirModem);
  Reg(kMsr);
  EXPECT_EQ(Reg(kIir), kIirNone);

  SetReg(kThr, 'z');
  EXPECT_EQ(Reg(kIir), kIirThre) << "THR empty is pending after each byte sent";
  SetReg(kThr, 'y');
  // THR empty is pending from 'y' at this point. Taking its enable bit away hides it, so IIR
  // reports nothing.
  SetReg(kIer, kIerRx);
  EXPECT_EQ(Reg(kIir), kIirNone) << "only enabled sources are reported";
}

int interrupts = 0;
std::vector<uint8_t> seen;
void SerialIsr() {
  ++interrupts;
  // The loop runs until IIR has its "none" bit set. The 8259 takes edges, so leaving with a source
  // pending could keep the line high and raise no further interrupt. THR empty needs no branch, as
  // the IIR read clears it.
  for (uint8_t iir; !((iir = pc::In(kBase + kIir)) & kIirNone);) {
    seen.push_back(iir);
    if (iir == kIirRx) pc::In(kBase + kRbr);
    if (iir == kIirModem) pc::In(kBase + kMsr);
  }
  pc::Out(0x20, 0x20);
}

TEST(Uart, InterruptReachesThe8259OnlyWithOut2) {
  pc::test::BuildMachine();
  auto* line = pc::test::AttachScriptedLine(1);
  interrupts = 0;
  seen.clear();
  pc::SetVector(8 + 4, SerialIsr);
  // Bit 4 of the 8259 mask (0x10 = 1 << 4) holds back IRQ 4, whose vector is 8 + 4 = 12.
  pc::Out(0x21, pc::In(0x21) & ~0x10);
  // The sources are enabled in IER but OUT2 is off, so the byte arrives and sets data ready
  // without any interrupt.
  SetReg(kMcr, kMcrDtr | kMcrRts);
  SetReg(kIer, kIerRx | kIerModem);
  line->Input("a", pc::Now() + kMs);
  for (int i = 0; i < 5; ++i) pc::Halt();
  EXPECT_EQ(interrupts, 0);
  EXPECT_EQ(Reg(kLsr) & kLsrDr, kLsrDr);

  SetReg(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_EQ(interrupts, 1) << "a pending source shows once OUT2 gates it on";
  EXPECT_EQ(seen, std::vector<uint8_t>{kIirRx});

  // A timed carrier drop interrupts the halted CPU when it happens.
  int64_t drop = pc::Now() + 100 * kMs;
  // The halt must end at the drop itself and not at the next timer tick, which is why Now() is
  // compared for equality below. The loop's limit of 200 ms past the drop keeps a missing
  // interrupt from hanging the test.
  line->SetCarrier(false, drop);
  while (interrupts < 2 && pc::Now() < drop + 200 * kMs) pc::Halt();
  EXPECT_EQ(interrupts, 2);
  EXPECT_EQ(pc::Now(), drop);
  EXPECT_EQ(seen.back(), kIirModem);
}

TEST(Uart, ReceivesAtMostOneBytePerCharacterTime) {
  pc::test::BuildMachine();
  auto* line = pc::test::AttachScriptedLine(2);
  line->Input("0123456789");
  std::vector<int64_t> times;
  std::string got;
  // The time is noted when LSR first shows a byte, before RBR is read. The limit of 1000 rounds
  // ends the test if bytes stop coming.
  for (int i = 0; i < 1000 && got.size() < 10; ++i) {
    if (pc::In(0x2F8 + kLsr) & kLsrDr) {
      times.push_back(pc::Now());
      got.push_back(static_cast<char>(pc::In(0x2F8 + kRbr)));
    } else {
      pc::Halt();
    }
  }
  EXPECT_EQ(got, "0123456789");
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], kCharNs);
  // Ten bytes have nine gaps, so the whole run may be less than one character time slower than the
  // fastest pace allowed.
  EXPECT_LT(times.back() - times.front(), 10 * kCharNs) << "and no slower on the manual clock";
}

TEST(Uart, NothingIsTakenWhileRtsIsOffOrBeforeThePortIsOpened) {
  pc::test::BuildMachine();
  auto* line = pc::test::AttachScriptedLine(1);
  line->Input("abc");
  // No register is touched before these halts, since an access such as an LSR read opens the port.
  for (int i = 0; i < 3; ++i) pc::Halt();
  EXPECT_EQ(line->InputLeft(), 3u) << "a port nobody opened takes nothing";

  SetReg(kMcr, kMcrDtr | kMcrOut2);  // RTS off
  for (int i = 0; i < 20; ++i) pc::Halt();
  EXPECT_EQ(Reg(kLsr) & kLsrDr, 0);
  EXPECT_EQ(line->InputLeft(), 3u);

  SetReg(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  ASSERT_TRUE(WaitByte());
  EXPECT_EQ(Reg(kRbr), 'a');
  // RTS goes off right after 'a' is read, with no halt between, so 'b' has had no character time
  // in which to be taken and two bytes stay.
  SetReg(kMcr, kMcrDtr | kMcrOut2);
  for (int i = 0; i < 20; ++i) pc::Halt();
  EXPECT_EQ(line->InputLeft(), 2u) << "the rest waits in the line";
}

TEST(Uart, CarrierDropsAQuarterSecondAfterTheLastByteOfAHungUpLine) {
  pc::test::BuildMachine();
  auto* line = pc::test::AttachScriptedLine(1);
  Reg(kMsr);
  int64_t t0 = pc::Now();
  line->Input("k", t0 + kMs);
  line->Hangup(t0 + 2 * kMs);
  // A second passes, far beyond the hang-up at t0 + 2 ms and the hold after it, yet DCD stays on:
  // the hold is counted from the taking of the last byte, not from the hang-up.
  pc::test::Advance(1000 * kMs);
  EXPECT_TRUE(Reg(kMsr) & kMsrDcd) << "the last key is not taken yet";
  EXPECT_EQ(Reg(kRbr), 'k');
  pc::Halt();  // the UART looks for the next byte one character time later
  int64_t taken = pc::Now();
  // This stops 1 ms short of the hold. The read that follows must show carrier with no delta bit.
  pc::test::Advance(kCarrierHoldNs - kMs);
  EXPECT_EQ(Reg(kMsr), kMsrDcd | kMsrCts | kMsrDsr);
  while (pc::Now() < taken + kCarrierHoldNs + 100 * kMs && (Reg(kMsr) & kMsrDcd)) pc::Halt();
  EXPECT_GE(pc::Now(), taken + kCarrierHoldNs);
  // The 60 ms of room covers one timer tick of about 55 ms, as the loop sees the drop only when a
  // halt returns.
  EXPECT_LT(pc::Now(), taken + kCarrierHoldNs + 60 * kMs);
  EXPECT_EQ(Reg(kLsr) & kLsrDr, 0);
}

TEST(Uart, EmptyPortHasNoCarrierAndUnwiredBasesWarnOnce) {
  pc::test::BuildMachine();
  pc::AttachLinesFromEnvironment();  // no VYX_COMn in the test environment
  EXPECT_EQ(pc::In(0x3F8 + kMsr) & kMsrDcd, 0);
  EXPECT_EQ(pc::In(0x2E8 + kLsr) & kLsrThre, kLsrThre);
  EXPECT_EQ(pc::In(0x3E0 + kLsr), 0xFF);
  // COM1 is wired, so its call prints nothing. The second call for COM5 repeats the first and adds
  // nothing, which leaves a single line.
  testing::internal::CaptureStderr();
  pc::WarnIfUnwired(1, 0x3F8, 4);
  pc::WarnIfUnwired(5, 0x3E0, 5);
  pc::WarnIfUnwired(5, 0x3E0, 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "COM5: no UART answers at 3E0h; VYX_COM5=<line>@3E0:5 puts a line there\n");
}

}  // namespace

namespace {

TEST(BiosSerial, SendReceiveStatusAndTheTimeOutBit) {
  pc::test::BuildMachine();
  auto* line = pc::test::AttachScriptedLine(2);
  // The BIOS counts ports from 0, so 1 is the line attached as COM2. The result carries the line
  // status in its high byte and the character in its low byte.
  uint16_t ax = pc::bios::Serial(0x01, 1, 'S');
  EXPECT_EQ(ax & 0xFF, 'S');
  EXPECT_EQ(ax >> 8, kLsrThre | kLsrTemt);
  EXPECT_EQ(line->Output(), "S");

  int64_t start = pc::Now();
  ax = pc::bios::Serial(0x02, 1, 0);
  EXPECT_TRUE(ax & 0x8000) << "nothing came: time-out";
  // The manual clock must have moved by a second or more: the call waits for a byte before it sets
  // bit 15.
  EXPECT_GE(pc::Now() - start, 1000 * kMs);

  line->Input("r", pc::Now() + 10 * kMs);
  ax = pc::bios::Serial(0x02, 1, 0);
  // The whole word is compared, so the high byte must be zero after a good receive; data ready is
  // not passed on.
  EXPECT_EQ(ax, 'r');
  EXPECT_EQ(pc::bios::Serial(0x03, 1, 0), ((kLsrThre | kLsrTemt) << 8) | kMsrDcd | kMsrCts | kMsrDsr);

  line->SetCts(false);
  ax = pc::bios::Serial(0x01, 1, 'T');
  EXPECT_TRUE(ax & 0x8000) << "CTS held: time-out";
  EXPECT_EQ(line->Output(), "S");
  EXPECT_EQ(pc::bios::Serial(0x08, 1, 0), 0);
  EXPECT_EQ(pc::bios::Serial(0x01, 6, 'x') & 0x8000, 0x8000) << "COM7 has no UART";
}

}  // namespace

// A line whose input the host reports, as a socket's: the UART learns that a
// byte is there only through InputReady.
class HostReportedLine final : public pc::Line {
 public:
  // The test fills this directly, which tells the UART nothing until InputReady or Service is
  // called.
  std::string waiting;
  Take TakeByte(uint8_t* byte, int64_t) override {
    if (waiting.empty()) return Take::None;
    *byte = static_cast<uint8_t>(waiting[0]);
    waiting.erase(0, 1);
    return Take::Byte;
  }
  // With no due time to give, the line cannot make the UART schedule a look by itself; any due
  // time the test sees comes from the pace.
  int64_t InputDue() const override { return pc::kNever; }
  int64_t NextDue() const override { return pc::kNever; }
  void Put(uint8_t) override {}
  uint8_t ModemStatus() const override { return pc::kLineDcd | pc::kLineDsr | pc::kLineCts; }
};

// Keys that come faster than the pace are looked for when the pace allows,
// without watching the line in between (one host wake-up a key, not one for
// the key and one for the pace); the first look that finds nothing watches
// the line again.
TEST(Uart, BytesFasterThanThePaceAreLookedForWhenItAllows) {
  pc::test::BuildMachine();
  HostReportedLine line;
  pc::Uart uart(0x3E8, 4, &line);
  uart.Read(kLsr);  // opens the port
  auto takeByte = [&] {
    EXPECT_TRUE(uart.Read(kLsr) & kLsrDr);
    return static_cast<char>(uart.Read(kRbr));
  };

  line.waiting = "a";
  uart.InputReady(pc::Now());
  EXPECT_EQ(takeByte(), 'a');
  EXPECT_TRUE(uart.AwaitsInput()) << "one key: the line is watched for the next";

  // 'a' was taken at the current time, so the next byte may be taken one character time from now.
  int64_t paced = pc::Now() + kCharNs;
  line.waiting = "b";  // within the character time
  uart.InputReady(pc::Now());
  EXPECT_FALSE(uart.Read(kLsr) & kLsrDr) << "held by the pace";
  EXPECT_EQ(uart.NextDue(), paced);
  pc::test::Advance(paced - pc::Now());
  uart.Service(pc::Now());
  EXPECT_EQ(takeByte(), 'b');

  line.waiting = "c";  // came while the pace held; nobody reported it
  EXPECT_FALSE(uart.AwaitsInput()) << "bursting: not watched";
  EXPECT_EQ(uart.NextDue(), pc::Now() + kCharNs);
  pc::test::Advance(uart.NextDue() - pc::Now());
  uart.Service(pc::Now());
  EXPECT_EQ(takeByte(), 'c');

  // This look finds the line empty, so no further look is scheduled and NextDue goes back to
  // kNever.
  pc::test::Advance(uart.NextDue() - pc::Now());
  uart.Service(pc::Now());  // nothing came
  EXPECT_TRUE(uart.AwaitsInput()) << "the burst is over: watched again";
  EXPECT_EQ(uart.NextDue(), pc::kNever);
}
