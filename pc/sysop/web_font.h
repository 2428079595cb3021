// The VGA font of the node's page: a console font (PSF1, gzipped or not)
// whose glyphs are found for each CP437 character through the font's own
// Unicode table, so the page draws what a PC's screen would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::web {

constexpr int kGlyphHeight = 16;
constexpr size_t kFontBytes = 256 * kGlyphHeight;  // CP437 order, a byte a row

// Default8x16 of console-data.
constexpr const char* kDefaultFont = "/usr/share/consolefonts/default8x16.psf.gz";

// Reads an 8x16 font into *glyphs (kFontBytes); "" on success, else why not.
std::string LoadFont(const std::string& path, std::vector<uint8_t>* glyphs);

// The same from the font file's bytes, uncompressed.
std::string FontFromPsf(const std::vector<uint8_t>& psf, std::vector<uint8_t>* glyphs);

}  // namespace pc::web
