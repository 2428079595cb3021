// The scripted line of the tests: timed input, timed modem changes, kept output.
#include "pc/com/test_line.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "pc/com/internal.h"
#include "pc/machine/machine.h"

namespace pc::test {
namespace {

// Plays the far end of a serial line from a script held in memory. Input queues bytes with their
// arrival times and the UART pulls them through TakeByte; what it sends collects in output_. Modem
// changes due now apply at once, later ones wait in events_ until Service reaches their time. A
// hang-up time cuts off all input from that moment on. AttachScriptedLine hands the object to a
// port and returns a plain pointer for the test to steer it.
class Scripted final : public Line, public ScriptedLine {
 public:
  // --- ScriptedLine
  void Input(const std::string& bytes, int64_t at) override {
    at = When(at);
    // Bytes stay in call order whatever their times: TakeByte looks only at the front, so an
    // earlier time queued later waits its turn.
    for (char c : bytes) input_.push_back({at, static_cast<uint8_t>(c)});
  }
  void SetCarrier(bool on, int64_t at) override { Change(kLineDcd, on, at); }
  void SetCts(bool on, int64_t at) override { Change(kLineCts, on, at); }
  void SetDsr(bool on, int64_t at) override { Change(kLineDsr, on, at); }
  void SetRing(bool on, int64_t at) override { Change(kLineRi, on, at); }
  void Hangup(int64_t at) override { hangup_ = When(at); }
  std::string& Output() override { return output_; }
  bool Dtr() const override { return dtr_; }
  bool Rts() const override { return rts_; }
  size_t InputLeft() const override { return input_.size(); }

  // --- Line
  Take TakeByte(uint8_t* byte, int64_t now) override {
    // With a hang-up at 5000, a byte due at 4999 is still delivered at 6000, but one due at 5000
    // never is.
    if (!input_.empty() && input_.front().at <= now && input_.front().at < hangup_) {
      *byte = input_.front().byte;
      input_.pop_front();
      return Take::Byte;
    }
    if (now >= hangup_) return Take::Ended;
    return Take::None;
  }
  int64_t InputDue() const override {
    // The hang-up counts as due input, so that the end of the line is noticed too.
    int64_t due = hangup_;
    if (!input_.empty() && input_.front().at < hangup_) due = std::min(due, input_.front().at);
    return due;
  }
  void Put(uint8_t byte) override { output_.push_back(static_cast<char>(byte)); }
  uint8_t ModemStatus() const override { return status_; }
  void SetModemControl(bool dtr, bool rts) override {
    dtr_ = dtr;
    rts_ = rts;
  }
  int64_t NextDue() const override {
    return events_.empty() ? kNever : events_.front().at;
  }
  void Service(int64_t now) override {
    while (!events_.empty() && events_.front().at <= now) {
      Apply(events_.front());
      events_.erase(events_.begin());
    }
  }

 private:
  struct Timed {
    int64_t at;
    uint8_t byte;
  };
  struct Event {
    int64_t at;
    uint8_t bit;
    bool on;
  };

  static int64_t When(int64_t at) { return at < 0 ? Now() : at; }

  void Change(uint8_t bit, bool on, int64_t at) {
    Event e{When(at), bit, on};
    if (at < 0 || e.at <= Now()) {
      Apply(e);
      if (changed) changed();
      return;
    }
    // upper_bound inserts after equal times, so changes set for the same moment apply in call
    // order.
    auto pos = std::upper_bound(events_.begin(), events_.end(), e,
                                [](const Event& a, const Event& b) { return a.at < b.at; });
    events_.insert(pos, e);
  }
  void Apply(const Event& e) {
    status_ = e.on ? (status_ | e.bit) : (status_ & ~e.bit);
  }

  std::deque<Timed> input_;
  std::vector<Event> events_;
  int64_t hangup_ = kNever;
  uint8_t status_ = kLineDcd | kLineCts | kLineDsr;
  std::string output_;
  bool dtr_ = true;
  bool rts_ = true;
};

}  // namespace

ScriptedLine* AttachScriptedLine(int com, uint16_t base, int irq) {
  auto line = std::make_unique<Scripted>();
  // Taken before the move, after which the port owns the line.
  Scripted* raw = line.get();
  if (base == 0) base = lines::DefaultBase(com);
  if (irq < 0) irq = lines::DefaultIrq(com);
  lines::Plug(com, std::move(line), base, irq);
  return raw;
}

}  // namespace pc::test
