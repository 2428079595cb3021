// PSF1 fonts: a 4-byte header, 256 or 512 glyphs, then for each glyph the
// Unicode characters it shows (16-bit, little-endian), 0xFFFE before a
// sequence, 0xFFFF after the glyph's last.
#include "pc/sysop/web_font.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "pc/bios/key_decoder.h"

namespace pc::web {
namespace {

constexpr uint8_t kMagic0 = 0x36, kMagic1 = 0x04;
constexpr uint8_t kMode512 = 0x01, kModeHasTable = 0x02, kModeSeq = 0x04;
constexpr size_t kMostBytes = 1 << 20;

}  // namespace

std::string FontFromPsf(const std::vector<uint8_t>& psf, std::vector<uint8_t>* glyphs) {
  if (psf.size() < 4 || psf[0] != kMagic0 || psf[1] != kMagic1) return "not a PSF1 font";
  uint8_t mode = psf[2];
  if (psf[3] != kGlyphHeight) return "not an 8x16 font (" + std::to_string(psf[3]) + " rows a glyph)";
  size_t count = mode & kMode512 ? 512 : 256;
  size_t tableAt = 4 + count * kGlyphHeight;
  if (psf.size() < tableAt) return "the font's glyphs are cut short";
  if (!(mode & (kModeHasTable | kModeSeq))) return "the font has no Unicode table";
  std::map<uint32_t, size_t> glyphOf;
  size_t glyph = 0;
  bool inSequence = false;
  for (size_t at = tableAt; at + 1 < psf.size() && glyph < count; at += 2) {
    uint16_t u = static_cast<uint16_t>(psf[at] | psf[at + 1] << 8);
    if (u == 0xFFFF) {
      ++glyph;
      inSequence = false;
    } else if (u == 0xFFFE) {
      inSequence = true;  // combining sequences are not single characters
    } else if (!inSequence) {
      glyphOf.emplace(u, glyph);
    }
  }
  glyphs->assign(kFontBytes, 0);
  for (int ch = 0; ch < 256; ++ch) {
    uint32_t u = bios::UnicodeFromCp437(static_cast<uint8_t>(ch));
    auto it = glyphOf.find(u);
    if (it == glyphOf.end() && u == 0xA0) it = glyphOf.find(' ');
    if (it == glyphOf.end()) continue;  // no glyph: the cell shows blank
    std::memcpy(glyphs->data() + ch * kGlyphHeight, psf.data() + 4 + it->second * kGlyphHeight, kGlyphHeight);
  }
  return "";
}

std::string LoadFont(const std::string& path, std::vector<uint8_t>* glyphs) {
  // gzread reads a file that is not compressed as it is.
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return path + ": " + std::strerror(errno ? errno : ENOMEM);
  std::vector<uint8_t> psf;
  uint8_t buffer[8192];
  int n;
  while ((n = gzread(f, buffer, sizeof buffer)) > 0 && psf.size() < kMostBytes)
    psf.insert(psf.end(), buffer, buffer + n);
  bool failed = n < 0;
  gzclose(f);
  if (failed) return path + ": not a readable font file";
  std::string why = FontFromPsf(psf, glyphs);
  return why.empty() ? "" : path + ": " + why;
}

}  // namespace pc::web
