// The keys of a node's page, by name or as typed text.
#include "pc/sysop/web_keys.h"

#include "pc/bios/bios.h"
#include "pc/bios/key_decoder.h"

namespace pc::web {
namespace {

struct NamedKey {
  std::string_view name;
  uint16_t code;
};

constexpr NamedKey kKeys[] = {
    {"F1", 0x3B00},      {"F2", 0x3C00},      {"F3", 0x3D00},      {"F4", 0x3E00},
    {"F5", 0x3F00},      {"F6", 0x4000},      {"F7", 0x4100},      {"F8", 0x4200},
    {"F9", 0x4300},      {"F10", 0x4400},     {"F11", 0x8500},     {"F12", 0x8600},
    {"Alt-F1", 0x6800},  {"Alt-F2", 0x6900},  {"Alt-F3", 0x6A00},  {"Alt-F4", 0x6B00},
    {"Alt-F5", 0x6C00},  {"Alt-F6", 0x6D00},  {"Alt-F7", 0x6E00},  {"Alt-F8", 0x6F00},
    {"Alt-F9", 0x7000},  {"Alt-F10", 0x7100}, {"Left", 0x4B00},    {"Right", 0x4D00},
    {"Up", 0x4800},      {"Down", 0x5000},    {"Home", 0x4700},    {"End", 0x4F00},
    {"PageUp", 0x4900},  {"PageDown", 0x5100}, {"Insert", 0x5200}, {"Delete", 0x5300},
    {"Enter", bios::kKeyEnter}, {"Backspace", bios::kKeyBackspace}, {"Escape", bios::kKeyEsc},
    {"Tab", 0x0F09},
};

}  // namespace

uint16_t KeyNamed(std::string_view name) {
  for (const NamedKey& k : kKeys)
    if (k.name == name) return k.code;
  return 0;
}

BrowserMessage ParseBrowserMessage(std::string_view message) {
  BrowserMessage m;
  if (message == "take") {
    m.kind = BrowserMessage::Kind::Take;
  } else if (message == "release") {
    m.kind = BrowserMessage::Kind::Release;
  } else if (message.substr(0, 4) == "key ") {
    if (uint16_t code = KeyNamed(message.substr(4))) {
      m.kind = BrowserMessage::Kind::Keys;
      m.keys.push_back(code);
    }
  } else if (message.substr(0, 5) == "text ") {
    // Typed characters only: a control code would reach the decoder as the
    // start of a terminal's key sequence, which the page never means.
    bios::KeyDecoder decoder;
    m.kind = BrowserMessage::Kind::Keys;
    for (char c : message.substr(5)) {
      uint8_t byte = static_cast<uint8_t>(c);
      if (byte < 0x20 || byte == 0x7F) continue;
      decoder.Feed(byte, 0, m.keys);
    }
  }
  return m;
}

}  // namespace pc::web
