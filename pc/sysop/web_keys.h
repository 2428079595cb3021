// What a node's page says to vyx-web: the sysop takes or gives back the
// keyboard, presses a named key, or types text. Browsers keep some keys for
// themselves, so the page also sends the sysop's keys by name from its own
// buttons ("F10", "Alt-F1", "Left").
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pc::web {

struct BrowserMessage {
  enum class Kind { Bad, Take, Release, Keys };
  Kind kind = Kind::Bad;
  std::vector<uint16_t> keys;  // BIOS key codes, for Keys
};

// "take", "release", "key NAME" (a name of KeyNamed), "text CHARACTERS"
// (UTF-8; each character with a CP437 form is a key, others are dropped).
BrowserMessage ParseBrowserMessage(std::string_view message);

// The BIOS key code of a key's name ("F1".."F12", "Alt-F1".."Alt-F10",
// "Left", "Enter", ...), or 0.
uint16_t KeyNamed(std::string_view name);

}  // namespace pc::web
