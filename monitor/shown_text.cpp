// CP437 text made safe for the sysop's terminal.
#include "monitor/shown_text.h"

#include <cstdint>
#include <cstdio>

#include "pc/bios/key_decoder.h"

namespace monitor {
namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr char kRefused[] = "refused: ";

}  // namespace

std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else if (byte < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, pc::bios::UnicodeFromCp437(byte));
    }
  }
  return out;
}

std::string ShownReason(const std::string& why) {
  if (why.compare(0, sizeof kRefused - 1, kRefused) != 0) return why;
  return kRefused + Shown(why.substr(sizeof kRefused - 1));
}

}  // namespace monitor
