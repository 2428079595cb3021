// Fuzzes the serial driver on the UART of COM1 with a scripted caller: any
// mix of caller bytes, carrier and CTS changes, receives, sends and drains,
// under a small poll budget. Every call returns one of its results, the bytes
// taken and sent keep their order, nothing accepted stays stuck once the
// caller lets it go, and the close gives the hardware back as found.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/com/test_line.h"
#include "pc/door/test_machine.h"
#include "pc/machine/machine.h"
#include "serial/driver.h"

namespace {

constexpr uint16_t kBase = 0x3F8;
constexpr int16_t kIrq = 4;
constexpr uint8_t kVector = 8 + kIrq;
constexpr int kAccessIntr = 2;
constexpr int kFlowSoft = 1;
constexpr char kXon = 0x11, kXoff = 0x13;
constexpr int64_t kUs = 1000;

// Halt moves the manual clock on to the next event (a character time, a
// scheduled change or the tick), so idle time costs few passes.
void RunFor(int64_t ns) {
  int64_t end = pc::Now() + ns;
  while (pc::Now() < end) pc::Halt();
}

// With software flow, XON and XOFF are the flow's own on the wire both ways.
std::string WithoutFlowBytes(const std::string& bytes, int flow) {
  if (!(flow & kFlowSoft)) return bytes;
  std::string out;
  for (char c : bytes)
    if (c != kXon && c != kXoff) out.push_back(c);
  return out;
}

bool IsSubsequence(const std::string& part, const std::string& whole) {
  size_t j = 0;
  for (size_t i = 0; i < whole.size() && j < part.size(); ++i)
    if (whole[i] == part[j]) ++j;
  return j == part.size();
}

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint8_t setup = in.Next();
  int flow = setup & 3;
  int access = (setup >> 2) % 3;
  uint8_t budget = in.Next();

  pc::test::BuildMachine();
  ResetSerialDriverForTest();
  SetPollBudgetForTest(static_cast<uint16_t>(1 + (budget >> 4)), static_cast<uint16_t>(1 + (budget & 15) * 4));
  pc::test::ScriptedLine* line = pc::test::AttachScriptedLine(1);
  pc::Isr vectorBefore = pc::GetVector(kVector);
  uint8_t maskBefore = pc::In(0x21);
  if (SerialOpen(0, PortConfig{1, kBase, kIrq, static_cast<int16_t>(access), static_cast<int16_t>(flow), 0}) != 0) abort();

  std::string fed, taken, accepted;
  bool carrierDropped = false;
  while (in.More()) {
    uint8_t op = in.Next();
    int arg = op >> 3;
    switch (op & 7) {
      case 0: {
        std::string bytes;
        for (int k = 0; k <= arg && in.More(); ++k) bytes.push_back(static_cast<char>(in.Next()));
        fed += bytes;
        line->Input(bytes, pc::Now() + (arg & 3) * 100 * kUs);
        break;
      }
      case 1:
        line->SetCarrier(arg & 1, pc::Now() + (arg >> 1) * 50 * kUs);
        if (!(arg & 1)) carrierDropped = true;
        break;
      case 2:
        line->SetCts(arg & 1, pc::Now() + (arg >> 1) * 50 * kUs);
        break;
      case 3:
        line->SetDsr(arg & 1);
        line->SetRing(arg & 2);
        break;
      case 4:
        for (int k = 0; k <= arg; ++k) {
          int ready = SerialRxReady();
          if (ready < -1 || ready > 1) abort();
          if (ready == 0) break;
          int byte = SerialReceive();
          if (ready < 0) {
            if (byte != -1) abort();
            break;
          }
          if (byte == -1) break;  // the carrier went meanwhile
          if (byte < 0 || byte > 255) abort();
          taken.push_back(static_cast<char>(byte));
        }
        break;
      case 5:
        for (int k = 0; k <= arg && in.More(); ++k) {
          uint8_t byte = in.Next();
          int r = SerialSend(byte);
          if (r < -1 || r > 1) abort();
          if (r == 0) accepted.push_back(static_cast<char>(byte));
        }
        break;
      case 6: {
        int r = SerialDrain();
        if (r < -1 || r > 1) abort();
        break;
      }
      case 7:
        RunFor((arg + 1) * 100 * kUs);
        SerialStatus();
        break;
    }
    if (!IsSubsequence(WithoutFlowBytes(taken, flow), WithoutFlowBytes(fed, flow))) {
      for (char c : taken) fprintf(stderr, "%02x ", c & 0xFF);
      fprintf(stderr, "taken, access %d\n", access);
      abort();
    }
    std::string sent = WithoutFlowBytes(line->Output(), flow);
    if (WithoutFlowBytes(accepted, flow).compare(0, sent.size(), sent) != 0) abort();
  }

  // The caller lets everything go: its bytes are taken, CTS comes on and an
  // XON ends any hold; then every accepted byte must reach the line.
  if (access == kAccessIntr && !carrierDropped) {
    RunFor(1000 * kUs);  // past every change still scheduled
    line->SetCarrier(true);
    line->SetCts(true);
    for (int round = 0; round < 64 && (line->InputLeft() > 0 || SerialRxReady() == 1); ++round) {
      while (SerialRxReady() == 1) SerialReceive();
      RunFor(1000 * kUs);
    }
    if (flow & kFlowSoft) line->Input(std::string(1, kXon), pc::Now());
    std::string want = WithoutFlowBytes(accepted, flow);
    for (int64_t end = pc::Now() + 200000 * kUs; pc::Now() < end;) {
      if (WithoutFlowBytes(line->Output(), flow).size() >= want.size()) break;
      pc::Halt();
    }
    if (WithoutFlowBytes(line->Output(), flow) != want) abort();
  }

  SerialClose();
  if (pc::GetVector(kVector) != vectorBefore || pc::In(0x21) != maskBefore) abort();
  return 0;
}
