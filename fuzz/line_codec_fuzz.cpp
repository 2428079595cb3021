// Fuzzes the line coding (TELNET and UTF-8): arbitrary caller bytes decode to
// at most one byte each, and every byte the door sends comes back unchanged
// through a second codec, but for the TELNET line-end and DEL rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pc/host/host_lines.h"

namespace {

constexpr uint8_t kCr = 13, kLf = 10, kDel = 127, kBackspace = 8;

// What the caller's side makes of what the door sent: on a TELNET line a CR
// swallows the NUL or LF behind it and DEL arrives as Backspace.
std::string AsDecoded(const std::string& sent, bool telnet) {
  if (!telnet) return sent;
  std::string out;
  bool lastCr = false;
  for (char ch : sent) {
    auto b = static_cast<uint8_t>(ch);
    bool afterCr = lastCr;
    lastCr = b == kCr;
    if (afterCr && (b == 0 || b == kLf)) continue;
    out.push_back(static_cast<char>(b == kDel ? kBackspace : b));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  pc::LineOptions options;
  options.telnet = data[0] & 1;
  options.utf8 = data[0] & 2;
  options.negotiated = data[0] & 4;
  ++data, --size;

  // The caller's bytes as they come off the wire.
  pc::LineCodec decoder(options);
  std::string offers, in, answers;
  decoder.Offer(&offers);
  if (!options.telnet && !offers.empty()) abort();
  for (size_t i = 0; i < size; ++i) {
    size_t before = in.size();
    decoder.Decode(data[i], &in, &answers);
    if (in.size() > before + 1) abort();
  }
  if (!options.telnet && !answers.empty()) abort();

  // The same bytes sent to the caller, and read back.
  pc::LineCodec sender(options), reader(options);
  std::string wire, back, replies;
  for (size_t i = 0; i < size; ++i) {
    char encoded[pc::LineCodec::kMaxEncoded];
    wire.append(encoded, sender.Encode(data[i], encoded));
  }
  for (char c : wire) reader.Decode(static_cast<uint8_t>(c), &back, &replies);
  std::string sent(reinterpret_cast<const char*>(data), size);
  if (back != AsDecoded(sent, options.telnet)) abort();
  if (!replies.empty()) abort();  // data alone asks for no answer
  return 0;
}
