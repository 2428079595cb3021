// The BIOS keyboard buffer (placeholder: keys only from tests).
#include <deque>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/test_machine.h"

namespace pc::bios {
namespace {
// Key codes wait here in arrival order: PushKey adds at the back, ReadKey takes from the front,
// ResetKeyboard drops the rest.
std::deque<uint16_t> buffer;
}

bool KeyReady() {
  Deliver();
  return !buffer.empty();
}

// Waits as long as no key is queued; KeyReady is asked again after each Halt, so front() never
// meets an empty deque.
uint16_t ReadKey() {
  while (!KeyReady()) Halt();
  uint16_t code = buffer.front();
  buffer.pop_front();
  return code;
}

void PushKey(uint16_t code) { buffer.push_back(code); }

uint16_t AsciiKey(uint8_t ch) {
  // Either line end gives Enter, so "\r\n" passed to QueueText queues two.
  if (ch == '\r' || ch == '\n') return kKeyEnter;
  if (ch == 8) return kKeyBackspace;
  if (ch == 27) return kKeyEsc;
  return ch;
}

}  // namespace pc::bios

namespace pc::test {
void QueueKey(uint16_t code, int64_t) { pc::bios::PushKey(code); }
void QueueText(const char* text) {
  for (; *text; ++text) pc::bios::PushKey(pc::bios::AsciiKey(static_cast<uint8_t>(*text)));
}
}  // namespace pc::test

namespace pc::bios {
void AttachKeyboardFromEnvironment() {}
void ResetKeyboard() { buffer.clear(); }
}  // namespace pc::bios
