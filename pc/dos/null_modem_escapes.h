// The emulator's null-modem link outside transparent mode: FFh starts a
// pair. FFh FFh is a data byte FFh; FFh b is the sender's line states (from
// the program: bit 0 RTS, bit 1 DTR, bit 2 break; towards it: bit 0 CTS,
// bit 1 DSR). Internal to pc/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::dos {

constexpr uint8_t kLinkEscape = 0xFF;
constexpr uint8_t kLinkDtr = 0x02;

// Undoes the escapes of what the program sent, a read at a time: a pair
// cut in two by the reads is put together.
class LinkDecoder {
 public:
  // Appends the program's data bytes in bytes[0, count) to *data, up to a
  // DTR drop. Returns false at the drop: what follows it is not the link's.
  bool Take(const char* bytes, size_t count, std::string* data) {
    for (size_t i = 0; i < count; ++i) {
      uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (!escaped_) {
        if (b == kLinkEscape)
          escaped_ = true;
        else
          *data += static_cast<char>(b);
        continue;
      }
      escaped_ = false;
      if (b == kLinkEscape)
        *data += static_cast<char>(b);
      else if (!(b & kLinkDtr))
        return false;  // RTS or break alone is flow control, not a hang-up
    }
    return true;
  }
  // A lone FFh was the last byte taken: its pair's second byte is to come.
  bool escaped() const { return escaped_; }

 private:
  bool escaped_ = false;
};

// A data byte for the program as the link carries it: FFh doubled, so that
// the pair goes out in the same write.
inline void PutForLink(uint8_t byte, std::string* out) {
  *out += static_cast<char>(byte);
  if (byte == kLinkEscape) *out += static_cast<char>(byte);
}

}  // namespace pc::dos
