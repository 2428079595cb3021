// Tests of the serial port driver and the port operations on a test machine,
// with a scripted caller on the UART of COM1.
#include "serial/driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/node_config.h"
#include "pc/com/test_line.h"
#include "pc/door/test_machine.h"
#include "pc/machine/machine.h"
#include "serial/port_ops.h"

namespace {

constexpr uint16_t kBase = 0x3F8;
constexpr int16_t kIrq = 4;
constexpr uint8_t kVector = 8 + kIrq;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
constexpr int64_t kMs = 1000000;

// Lets the machine run as the program's own waiting loops do.
void RunFor(int64_t ns) {
  int64_t end = pc::Now() + ns;
  while (pc::Now() < end) pc::Pause();
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::test::BuildMachine();
    ResetSerialDriverForTest();
    ResetNodeConfigForTest();
    line_ = pc::test::AttachScriptedLine(1);
    ActivePort = 1;
  }
  void TearDown() override {
    SerialClose();
    ActivePort = 0;
  }

  void Open(int16_t access, int16_t flow, int16_t chain = 0) {
    ASSERT_EQ(SerialOpen(0, PortConfig{1, kBase, kIrq, access, flow, chain}), 0);
  }
  // The caller's bytes, from now on, one character time apart.
  void CallerSends(const std::string& bytes) { line_->Input(bytes, pc::Now()); }
  void CallerSendsAt(const std::string& bytes, int64_t at) { line_->Input(bytes, at); }
  void Carrier(bool on, int64_t at) { line_->SetCarrier(on, at); }
  void Cts(bool on, int64_t at) { line_->SetCts(on, at); }
  std::string CallerGot() { return line_->Output(); }
  bool RtsOn() { return line_->Rts(); }
  bool DtrOn() { return line_->Dtr(); }

  // Everything that arrives within the time, as the key waits read it.
  std::string ReadAll(int64_t ns = 20 * kMs) {
    std::string got;
    for (int64_t end = pc::Now() + ns; pc::Now() < end;) {
      if (RemoteCharWaiting() == 2) {
        got += static_cast<char>(SerialReceive());
      } else {
        pc::Pause();
      }
    }
    return got;
  }

  pc::test::ScriptedLine* line_ = nullptr;
};

struct AccessCase {
  int16_t access;
  uint8_t ier, mcr;  // while open
  bool vectorTaken;
};
const AccessCase kAccessCases[] = {
    {ACCESS_BIOS, 0x00, 0x03, false},
    {ACCESS_PORT, 0x00, 0x03, false},
    {ACCESS_INTR, 0x0B, 0x0B, true},
};

TEST_F(DriverTest, CloseRestoresRegistersMaskAndVector) {
  for (const AccessCase& c : kAccessCases) {
    SCOPED_TRACE(c.access);
    pc::Out(kBase + 1, 0x00);
    pc::Out(kBase + 4, 0x01);  // DTR only, as another program left it
    pc::Out(0x21, 0xB8);
    pc::Isr before = pc::GetVector(kVector);
    Open(c.access, FLOW_HARD);
    EXPECT_EQ(pc::In(kBase + 1), c.ier);
    EXPECT_EQ(pc::In(kBase + 4) & 0x1F, c.mcr);
    EXPECT_EQ(pc::GetVector(kVector) != before, c.vectorTaken);
    EXPECT_EQ(pc::In(0x21), c.vectorTaken ? 0xA8 : 0xB8);
    EXPECT_TRUE(RtsOn());
    SerialClose();
    EXPECT_EQ(pc::In(kBase + 1), 0x00);
    EXPECT_EQ(pc::In(kBase + 4) & 0x1F, 0x01);
    EXPECT_EQ(pc::In(0x21), 0xB8);
    EXPECT_EQ(pc::GetVector(kVector), before);
    EXPECT_TRUE(DtrOn());
    EXPECT_FALSE(RtsOn());
  }
}

TEST_F(DriverTest, OutOfRangeSettingsLeaveTheHardwareAlone) {
  struct Bad {
    int16_t irq, access, flow, chain;
  } const cases[] = {{8, 2, 2, 0}, {-1, 2, 2, 0}, {4, 3, 2, 0}, {4, 2, 4, 0}, {4, 2, 2, 2}};
  pc::Out(kBase + 4, 0x01);
  pc::Isr before = pc::GetVector(kVector);
  for (const Bad& c : cases) {
    EXPECT_EQ(SerialOpen(0, PortConfig{1, kBase, c.irq, c.access, c.flow, c.chain}), -1);
    EXPECT_FALSE(SerialIsOpen());
    EXPECT_EQ(pc::In(kBase + 4) & 0x1F, 0x01);
    EXPECT_EQ(pc::In(kBase + 1), 0x00);
    EXPECT_EQ(pc::In(0x21), 0xF8);
    EXPECT_EQ(pc::GetVector(kVector), before);
  }
}

// Before the first open and after a close: a lost carrier, and no byte moves.
TEST_F(DriverTest, ClosedDriverReportsLostCarrier) {
  Carrier(true, 0);
  CallerSends("x");
  RunFor(kMs);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(SerialRxReady(), -1);
    EXPECT_EQ(SerialStatus(), 0);
    EXPECT_EQ(SerialReceive(), -1);
    EXPECT_EQ(SerialSend('a'), -1);
    EXPECT_EQ(SerialDrain(), -1);
    EXPECT_EQ(CarrierLost(), 1);
    EXPECT_EQ(RemoteReadChar(), 0);
    EXPECT_EQ(RemoteSendChar('b'), -1);
    EXPECT_EQ(CallerGot(), "");
    Open(ACCESS_INTR, FLOW_HARD);
    SerialClose();
  }
}

TEST_F(DriverTest, LocalSessionLeavesThePortAlone) {
  Carrier(true, 0);
  Open(ACCESS_INTR, FLOW_NONE);
  CallerSends("x");
  RunFor(kMs);
  ActivePort = 0;
  EXPECT_EQ(CarrierLost(), 0);
  EXPECT_EQ(RemoteCharWaiting(), 0);
  EXPECT_EQ(RemoteReadChar(), 0);
  EXPECT_EQ(RemoteSendChar('a'), 0);
  EXPECT_EQ(RemoteDrain(), 0);
  RunFor(kMs);
  EXPECT_EQ(CallerGot(), "");
  ActivePort = 1;
  EXPECT_EQ(RemoteReadChar(), 'x');  // still there for the remote session
  Carrier(false, pc::Now());
  RunFor(kMs);
  ActivePort = 0;
  EXPECT_EQ(CarrierLost(), 0);
}

// Each access mode moves bytes both ways; input is 7 bits, and NUL and 0x80
// read as the 0 that also stands for a lost carrier.
TEST_F(DriverTest, SendAndReceiveInEveryAccessMode) {
  for (const AccessCase& c : kAccessCases) {
    SCOPED_TRACE(c.access);
    SetUp();
    Carrier(true, 0);
    Open(c.access, FLOW_NONE);
    CallerSends(std::string("Hi\xC1\x00\x80", 5));
    std::string got;
    for (int64_t end = pc::Now() + 10 * kMs; pc::Now() < end && got.size() < 5;) {
      if (RemoteCharWaiting() == 2) {
        got += static_cast<char>(RemoteReadChar());
      } else {
        pc::Pause();
      }
    }
    EXPECT_EQ(got, std::string("HiA\x00\x00", 5));
    EXPECT_EQ(CarrierLost(), 0);
    for (char ch : std::string("OK\xFF")) EXPECT_EQ(RemoteSendChar(static_cast<uint8_t>(ch)), 0);
    EXPECT_EQ(RemoteDrain(), 0);
    RunFor(kMs);
    EXPECT_EQ(CallerGot(), "OK\xFF");
    SerialClose();
  }
}

TEST_F(DriverTest, XonXoffAreDataUnlessSoftFlow) {
  const std::string sent = "a\x13" "b\x11" "c";
  struct {
    int16_t flow;
    std::string expected;
  } const cases[] = {
      {FLOW_SOFT, "abc"}, {FLOW_BOTH, "abc"}, {FLOW_NONE, sent}, {FLOW_HARD, sent}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flow);
    SetUp();
    Carrier(true, 0);
    Open(ACCESS_INTR, c.flow);
    CallerSends(sent);
    RunFor(2 * kMs);
    EXPECT_EQ(ReadAll(), c.expected);
    SerialClose();
  }
}

// The caller's XOFF holds queued output, also across a CTS drop and return;
// XON sends it, oldest first.
TEST_F(DriverTest, XoffHoldsOutputUntilXon) {
  for (int16_t flow : {FLOW_SOFT, FLOW_BOTH}) {
    SCOPED_TRACE(flow);
    SetUp();
    Open(ACCESS_INTR, flow);
    EXPECT_EQ(SerialSend('A'), 0);
    RunFor(kMs);
    CallerSends(std::string(1, kXoff));
    RunFor(kMs);
    for (char ch : std::string("BCD")) EXPECT_EQ(SerialSend(ch), 0);
    Cts(false, pc::Now() + kMs);
    Cts(true, pc::Now() + 2 * kMs);
    RunFor(10 * kMs);
    EXPECT_EQ(CallerGot(), "A");
    SetPollBudgetForTest(1, 50);
    EXPECT_EQ(SerialDrain(), 1);  // still held
    CallerSends(std::string(1, kXon));
    SetPollBudgetForTest(4096, 4096);
    EXPECT_EQ(SerialDrain(), 0);
    RunFor(kMs);
    EXPECT_EQ(CallerGot(), "ABCD");
    EXPECT_EQ(ReadAll(), "");
    SerialClose();
  }
}

// The 48th unread byte stops the caller once; taking one byte resumes it and
// still gives that byte; a later filling stops the caller again.
TEST_F(DriverTest, FullReceiveRingStopsTheCaller) {
  std::string sent;
  for (int i = 0; i < 60; ++i) sent += static_cast<char>('0' + i);

  // RTS/CTS: RTS drops, the rest waits in the line.
  for (int16_t flow : {FLOW_HARD, FLOW_BOTH}) {
    SCOPED_TRACE(flow);
    SetUp();
    Carrier(true, 0);
    Open(ACCESS_INTR, flow);
    CallerSends(sent);
    RunFor(20 * kMs);
    EXPECT_FALSE(RtsOn());
    EXPECT_EQ(CallerGot(), "");  // BOTH stops with RTS only
    EXPECT_EQ(line_->InputLeft(), 12u);
    EXPECT_EQ(SerialReceive(), '0');
    RunFor(20 * kMs);
    // RTS came back for exactly one byte, which filled the ring again.
    EXPECT_EQ(line_->InputLeft(), 11u);
    EXPECT_FALSE(RtsOn());
    EXPECT_EQ(ReadAll(), sent.substr(1));
    EXPECT_TRUE(RtsOn());
    SerialClose();
  }

  // XON/XOFF: one XOFF however much more arrives, XON after the next byte taken.
  SetUp();
  Carrier(true, 0);
  Open(ACCESS_INTR, FLOW_SOFT);
  CallerSends(sent.substr(0, 50));
  RunFor(20 * kMs);
  EXPECT_EQ(CallerGot(), std::string(1, kXoff));
  EXPECT_TRUE(RtsOn());
  EXPECT_EQ(SerialReceive(), '0');
  EXPECT_EQ(CallerGot(), (std::string{kXoff, kXon}));
  CallerSends(sent.substr(50, 2));
  RunFor(20 * kMs);
  EXPECT_EQ(CallerGot(), (std::string{kXoff, kXon, kXoff}));
  EXPECT_EQ(ReadAll(), sent.substr(1, 51));
}

// A byte that finds the ring full is dropped; the ring keeps the oldest.
TEST_F(DriverTest, OverflowDropsTheNewestBytes) {
  std::string sent;
  for (int i = 0; i < 70; ++i) sent += static_cast<char>(' ' + i);
  Carrier(true, 0);
  Open(ACCESS_INTR, FLOW_NONE);
  CallerSends(sent);
  RunFor(20 * kMs);
  EXPECT_EQ(ReadAll(), sent.substr(0, 64));
}

// With nothing queued the byte goes straight to the UART, which needs CTS
// whatever the flow setting; the budget counts loop passes.
TEST_F(DriverTest, DirectWriteNeedsCts) {
  for (int16_t access : {ACCESS_PORT, ACCESS_INTR}) {
    for (int16_t flow : {FLOW_NONE, FLOW_SOFT}) {
      SCOPED_TRACE(access * 10 + flow);
      SetUp();
      Carrier(true, 0);
      Cts(false, 0);
      Open(access, flow);
      SetPollBudgetForTest(2, 1000);
      int64_t start = pc::Now();
      EXPECT_EQ(SerialSend('a'), 1);
      EXPECT_EQ(pc::Now() - start, 2000 * 4000);  // 2 x 1000 passes of 4 us
      EXPECT_EQ(CallerGot(), "");
      Cts(true, pc::Now() + kMs);
      SetPollBudgetForTest(4096, 4096);
      EXPECT_EQ(SerialSend('b'), 0);
      RunFor(kMs);
      EXPECT_EQ(CallerGot(), "b");
      SerialClose();
    }
  }
}

// Through the BIOS its own time-out stands for the budget.
TEST_F(DriverTest, BiosTimeOutIsPassedOn) {
  Open(ACCESS_BIOS, FLOW_NONE);
  Cts(false, 0);
  EXPECT_EQ(SerialSend('a'), 1);
  EXPECT_EQ(RemoteSendChar('b'), 0);  // the result is not looked at
  Cts(true, pc::Now());
  EXPECT_EQ(SerialSend('c'), 0);
  EXPECT_EQ(SerialDrain(), 0);
  EXPECT_EQ(CallerGot(), "c");
}

// A BIOS receive needs DSR: while it is off a waiting byte is not ready, and
// a receive gives that byte once DSR is back, never the AL of a time-out.
TEST_F(DriverTest, BiosReceiveWaitsForDsr) {
  Open(ACCESS_BIOS, FLOW_NONE);
  line_->SetDsr(false);
  CallerSends("k");
  RunFor(kMs);
  EXPECT_EQ(SerialRxReady(), 0);
  EXPECT_EQ(RemoteCharWaiting(), 0);
  line_->SetDsr(true, pc::Now() + 1500 * kMs);
  EXPECT_EQ(SerialReceive(), 'k');
  EXPECT_EQ(SerialRxReady(), 0);
}

// The full budget: 4096 x 4096 passes before a send gives up.
TEST_F(DriverTest, PollBudgetIsSixteenMillionPasses) {
  Carrier(true, 0);
  Cts(false, 0);
  Open(ACCESS_INTR, FLOW_NONE);
  int64_t start = pc::Now();
  EXPECT_EQ(SerialSend('a'), 1);
  EXPECT_EQ(pc::Now() - start, int64_t{16777216} * 4000);
}

// Senders wait once 1008 bytes are queued; the 1009th goes in when one has
// been sent.
TEST_F(DriverTest, SendersWaitAtAThousandAndEightQueued) {
  Carrier(true, 0);
  Open(ACCESS_INTR, FLOW_SOFT);
  CallerSends(std::string(1, kXoff));
  RunFor(kMs);
  std::string queued;
  for (int i = 0; i < 1008; ++i) queued += static_cast<char>('a' + i % 26);
  for (char ch : queued) ASSERT_EQ(SerialSend(ch), 0);
  SetPollBudgetForTest(1, 100);
  EXPECT_EQ(SerialSend('!'), 1);  // waited, then given up: not sent
  int64_t xon = pc::Now() + 5 * kMs;
  CallerSendsAt(std::string(1, kXon), xon);
  SetPollBudgetForTest(4096, 4096);
  EXPECT_EQ(SerialSend('#'), 0);
  EXPECT_GE(pc::Now(), xon);
  EXPECT_EQ(SerialDrain(), 0);
  RunFor(kMs);
  EXPECT_EQ(CallerGot(), queued + "#");
}

// After the carrier drops every operation reports it, and what is still
// queued stays unsent.
TEST_F(DriverTest, LostCarrierIsReportedEverywhere) {
  for (const AccessCase& c : kAccessCases) {
    SCOPED_TRACE(c.access);
    SetUp();
    Carrier(true, 0);
    Open(c.access, FLOW_SOFT);
    EXPECT_EQ(CarrierLost(), 0);
    if (c.access == ACCESS_INTR) {
      CallerSends(std::string(1, kXoff));
      RunFor(kMs);
      EXPECT_EQ(SerialSend('q'), 0);  // queued behind the XOFF
    }
    CallerSends("zz");
    Carrier(false, pc::Now() + 2 * kMs);
    RunFor(5 * kMs);
    EXPECT_EQ(CarrierLost(), 1);
    EXPECT_EQ(SerialRxReady(), -1);
    EXPECT_EQ(SerialReceive(), -1);
    EXPECT_EQ(RemoteReadChar(), 0);
    EXPECT_EQ(SerialSend('a'), -1);
    EXPECT_EQ(RemoteSendChar('b'), -1);
    EXPECT_EQ(SerialDrain(), -1);
    EXPECT_EQ(RemoteDrain(), -1);
    CallerSends(std::string(1, kXon));
    RunFor(kMs);
    EXPECT_EQ(CallerGot(), "");
    SerialClose();
  }
}

// A drain that waits on held output ends when the carrier drops.
TEST_F(DriverTest, DrainEndsOnCarrierLoss) {
  Carrier(true, 0);
  Open(ACCESS_INTR, FLOW_SOFT);
  CallerSends(std::string(1, kXoff));
  RunFor(kMs);
  EXPECT_EQ(SerialSend('q'), 0);
  int64_t drop = pc::Now() + 10 * kMs;
  Carrier(false, drop);
  EXPECT_EQ(SerialDrain(), -1);
  EXPECT_LT(pc::Now(), drop + 10 * kMs);
}

TEST_F(DriverTest, StatusInInterruptAccess) {
  Carrier(true, 0);
  Open(ACCESS_INTR, FLOW_HARD);
  EXPECT_EQ(SerialStatus() >> 8, 0x60);
  EXPECT_TRUE(SerialStatus() & 0x80);
  EXPECT_TRUE(SerialStatus() & 0x10);
  Cts(false, pc::Now());
  RunFor(kMs);
  EXPECT_FALSE(SerialStatus() & 0x10);
  EXPECT_EQ(CarrierLost(), 0);
}

int previousOwnerCalls = 0;
pc::Isr biosSerialRoutine = nullptr;
void PreviousOwner() {
  ++previousOwnerCalls;
  biosSerialRoutine();  // gives the end of interrupt
}

// YES passes each interrupt on to the previous owner, which acknowledges it;
// NO acknowledges it at the 8259 itself. Either way the next one comes.
TEST_F(DriverTest, ChainPassesInterruptsOn) {
  for (int16_t chain : {0, 1}) {
    SCOPED_TRACE(chain);
    SetUp();
    biosSerialRoutine = pc::GetVector(kVector);
    pc::SetVector(kVector, PreviousOwner);
    previousOwnerCalls = 0;
    Carrier(true, 0);
    Open(ACCESS_INTR, FLOW_NONE, chain);
    CallerSends("abc");
    RunFor(5 * kMs);
    EXPECT_EQ(ReadAll(), "abc");
    if (chain) {
      EXPECT_GE(previousOwnerCalls, 3);
    } else {
      EXPECT_EQ(previousOwnerCalls, 0);
    }
    SerialClose();
    EXPECT_EQ(pc::GetVector(kVector), PreviousOwner);
  }
}

}  // namespace

namespace {

// A text the driver takes at once reaches the caller as the same bytes one
// SerialSend each would; whenever one of them would have had to wait (no
// carrier or CTS, a hold, too little room, another access) nothing is sent
// and the caller goes byte by byte.
TEST_F(DriverTest, ATextGoesAtOnceOnlyWhenNoByteWouldWait) {
  const std::string text = "Hello, caller\r\n\xFF";
  auto sendAtOnce = [&](const std::string& t) {
    return SerialSendAtOnce(reinterpret_cast<const uint8_t*>(t.data()), static_cast<int>(t.size()));
  };

  Open(ACCESS_INTR, FLOW_HARD);
  EXPECT_TRUE(sendAtOnce(text));
  EXPECT_TRUE(sendAtOnce(text)) << "behind a transmitter already busy";
  RunFor(kMs);
  EXPECT_EQ(CallerGot(), text + text);
  EXPECT_EQ(SerialDrain(), 0);

  struct Refusal {
    const char* why;
    std::function<void()> make;
  };
  const Refusal refusals[] = {
      {"CTS off", [&] { Cts(false, pc::Now()); }},
      {"carrier lost", [&] { Carrier(false, pc::Now()); }},
      {"the caller's XOFF", [&] {
         SetUp();
         Open(ACCESS_INTR, FLOW_SOFT);
         CallerSends(std::string(1, kXoff));
       }},
      {"port access", [&] {
         SetUp();
         Open(ACCESS_PORT, FLOW_HARD);
       }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.why);
    SerialClose();
    SetUp();
    Open(ACCESS_INTR, FLOW_HARD);
    r.make();
    RunFor(kMs);
    line_->Output().clear();
    EXPECT_FALSE(sendAtOnce(text));
    RunFor(kMs);
    EXPECT_EQ(CallerGot(), "");
  }

  // Queued behind a hold, the text waits its turn byte by byte; an empty
  // ring takes as many as a sender may queue.
  SerialClose();
  SetUp();
  Open(ACCESS_INTR, FLOW_SOFT);
  CallerSends(std::string(1, kXoff));
  RunFor(kMs);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(SerialSend('.'), 0);
  CallerSends(std::string(1, kXon));
  EXPECT_FALSE(sendAtOnce(std::string(9, '!'))) << "the XON not yet taken";
  RunFor(kMs);
  EXPECT_EQ(CallerGot(), std::string(1000, '.'));
  EXPECT_FALSE(sendAtOnce(std::string(1009, '!')));
  EXPECT_TRUE(sendAtOnce(std::string(1008, '!')));
  RunFor(20 * kMs);
  EXPECT_EQ(CallerGot(), std::string(1000, '.') + std::string(1008, '!'));
}

}  // namespace
