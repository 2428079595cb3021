// Fuzzes the terminal key decoder: any byte stream at any pace gives BIOS key
// codes, and nothing stays pending once 50 ms have passed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/bios/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::bios::KeyDecoder decoder;
  std::vector<uint16_t> keys;
  int64_t now = 0;
  // Even bytes are key bytes, odd bytes the pause before the next one.
  for (size_t i = 0; i + 1 < size; i += 2) {
    now += static_cast<int64_t>(data[i + 1]) * 1000000;
    decoder.Expire(now, keys);
    decoder.Feed(data[i], now, keys);
  }
  now += pc::bios::KeyDecoder::kLoneEscNs;
  decoder.Expire(now, keys);
  if (decoder.Deadline() != pc::kNever) abort();
  return 0;
}
