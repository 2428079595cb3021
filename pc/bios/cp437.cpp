// The PC's character set (code page 437) as the screen shows it and as a
// terminal's UTF-8 keys stand for it.
#include <cstdint>

#include "pc/bios/key_decoder.h"
#include "pc/host/host_lines.h"

namespace pc::bios {
namespace {

// Control codes show their glyphs on the PC screen, as the video buffer holds
// them; the upper half is the lines' own table.
constexpr char16_t kControlGlyphs[32] = {
    u' ', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○', u'◙', u'♂', u'♀', u'♪', u'♫', u'☼',
    u'►', u'◄', u'↕', u'‼', u'¶', u'§', u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼',
};
constexpr char16_t kDeleteGlyph = u'⌂';

}  // namespace

uint32_t UnicodeFromCp437(uint8_t ch) {
  if (ch < 0x20) return kControlGlyphs[ch];
  if (ch == 0x7F) return kDeleteGlyph;
  return Cp437ToUnicode(ch);
}

int Cp437FromUnicode(uint32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  uint8_t ch = UnicodeToCp437(codePoint);
  return ch ? ch : -1;
}

}  // namespace pc::bios
