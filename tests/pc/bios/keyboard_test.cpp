// The keyboard: terminal key bytes to BIOS key codes, and keys that a test
// machine delivers at their time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/bios/key_decoder.h"
#include "pc/door/door_machine.h"
#include "pc/door/test_machine.h"
#include "pc/machine/machine.h"

namespace {

using pc::bios::KeyDecoder;
constexpr int64_t kMs = 1000000;

// Feeds the bytes 1 ms apart, then lets the decoder's deadline pass.
std::vector<uint16_t> Decode(const std::string& bytes) {
  KeyDecoder d;
  std::vector<uint16_t> keys;
  int64_t t = 0;
  for (char c : bytes) d.Feed(static_cast<uint8_t>(c), t += kMs, keys);
  d.Expire(t + KeyDecoder::kLoneEscNs, keys);
  EXPECT_EQ(d.Deadline(), pc::kNever) << "nothing left pending";
  return keys;
}

struct Case {
  const char* bytes;
  std::vector<uint16_t> keys;
};

TEST(KeyDecoder, SequencesOfTheCommonTerminals) {
  using namespace pc::bios;
  const Case cases[] = {
      {"\x1bOS", {kKeyF4}},            // xterm
      {"\x1b[14~", {kKeyF4}},          // vt220 style
      {"\x1b[[D", {kKeyF4}},           // Linux console
      {"\x1b[17~", {kKeyF6}},
      {"\x1b[20~", {kKeyF9}},
      {"\x1b[21~", {kKeyF10}},
      {"\x1b[1;3P", {kKeyAltF1}},      // xterm with Alt
      {"\x1b\x1bOP", {kKeyAltF1}},     // Esc before F1
      {"\x1b\x1b[11~", {kKeyAltF1}},
      {"\x1b[D", {kKeyLeft}},
      {"\x1bOC", {kKeyRight}},         // application cursor mode
      {"\x1b[1;5C", {kKeyRight}},
      {"\r", {kKeyEnter}},
      {"\x7f", {kKeyBackspace}},
      {"\b", {kKeyBackspace}},
      {"a\x1b[Db", {'a', kKeyLeft, 'b'}},
      {"\x1b", {kKeyEsc}},             // lone Esc, after its 50 ms
      {"\x1b\x1b", {kKeyEsc, kKeyEsc}},
      {"\x1bx", {kKeyEsc, 'x'}},
      {"\x1b\x1b[D", {kKeyEsc, kKeyLeft}},
      {"\x1b[", {kKeyEsc, '['}},       // typed by hand
      {"\x1b[99~\x1b[?1;2c", {}},      // unknown keys and terminal replies vanish
      {"\xc3\xa9", {0x82}},            // UTF-8 e acute is CP437 0x82
      {"\xe2\x82\xac", {}},            // the euro sign has no CP437 form
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, LoneEscWaitsFiftyMillisecondsWithoutHoldingAnythingUp) {
  KeyDecoder d;
  std::vector<uint16_t> keys;
  d.Feed(27, 1000 * kMs, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(d.Deadline(), 1050 * kMs);
  d.Expire(1049 * kMs, keys);
  EXPECT_TRUE(keys.empty());
  d.Expire(1050 * kMs, keys);
  EXPECT_EQ(keys, std::vector<uint16_t>{pc::bios::kKeyEsc});
  EXPECT_EQ(d.Deadline(), pc::kNever);
}

TEST(Keyboard, QueuedKeysArriveAtTheirTimeAndHaltWaitsForThem) {
  pc::test::BuildMachine();
  pc::test::QueueKey('b', 700 * kMs);
  pc::test::QueueKey('a', 300 * kMs);
  pc::test::QueueKey(pc::bios::kKeyF9);
  EXPECT_EQ(pc::bios::ReadKey(), pc::bios::kKeyF9);
  EXPECT_FALSE(pc::bios::KeyReady());
  EXPECT_EQ(pc::bios::ReadKey(), 'a');
  EXPECT_EQ(pc::Now(), 300 * kMs) << "Halt wakes for the key, not the next tick";
  EXPECT_EQ(pc::bios::ReadKey(), 'b');
  EXPECT_EQ(pc::Now(), 700 * kMs);
  pc::test::QueueText("x\n");
  EXPECT_EQ(pc::bios::ReadKey(), 'x');
  EXPECT_EQ(pc::bios::ReadKey(), pc::bios::kKeyEnter);
}

// Piped standard input on the real clock, in a child: ASCII keys, each of
// LF, CR LF and CR one Enter, and after the end simply no more keys.
TEST(KeyboardDeathTest, PipedInputGivesAsciiKeysAndThenNothing) {
  EXPECT_EXIT(
      {
        int p[2];
        if (pipe(p) != 0) _exit(3);
        const char text[] = "ab\r\nc\nd\r\x1b[D";
        if (write(p[1], text, sizeof text - 1) < 0) _exit(3);
        close(p[1]);
        dup2(p[0], 0);
        pc::BuildFromEnvironment();
        for (int i = 0; i < 10; ++i) std::fprintf(stderr, "%x ", pc::bios::ReadKey());
        for (int i = 0; i < 5; ++i) pc::Halt();
        std::fprintf(stderr, "%s", pc::bios::KeyReady() ? "more" : "end");
        std::fflush(stderr);
        _exit(0);
      },
      testing::ExitedWithCode(0), "^61 62 1c0d 63 1c0d 64 1c0d 11b 5b 44 end$");
}

}  // namespace
