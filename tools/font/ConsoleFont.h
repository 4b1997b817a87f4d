// An 8x16 console font (PSF 1 or 2, gzipped or plain) as 256 glyph bitmaps in CP437 order.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace brugnafo::screenshots {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// One glyph: 16 rows, the leftmost pixel in the top bit of each row.
using GlyphBitmap = std::array<std::uint8_t, kGlyphHeight>;

class ConsoleFont {
 public:
  // Reads a PSF font. A font with a Unicode table may hold its glyphs in any order: each CP437
  // byte takes the glyph that the table gives for its code point. A font without one must be
  // in CP437 order. Throws std::runtime_error when the file is no 8x16 font or lacks a glyph.
  static ConsoleFont load(const std::string& path);

  const GlyphBitmap& glyph(std::uint8_t cp437) const { return glyphs_[cp437]; }

 private:
  std::array<GlyphBitmap, 256> glyphs_{};
};

// Where Debian's console-data package puts the IBM VGA font.
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

}  // namespace brugnafo::screenshots
