// Reading PSF console fonts and matching their glyphs to the CP437 bytes.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/font/ConsoleFont.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/Cp437.h"

namespace brugnafo::screenshots {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The whole file, inflated when it is gzipped (zlib reads plain files unchanged).
Bytes readFile(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open font " + path);
  Bytes data;
  std::uint8_t buffer[8192];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0)
    data.insert(data.end(), buffer, buffer + got);
  const bool failed = got < 0;
  gzclose(file);
  if (failed) throw std::runtime_error("cannot read font " + path);
  return data;
}

std::uint32_t le32(const Bytes& data, std::size_t at) {
  return data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
         static_cast<std::uint32_t>(data[at + 3]) << 24;
}

// The parts of a font file that matter here.
struct FontFile {
  std::size_t glyphCount = 0;
  std::size_t glyphOffset = 0;
  std::size_t bytesPerGlyph = 0;
  std::size_t width = 0;
  std::size_t height = 0;
  std::map<char32_t, std::size_t> glyphOfCodePoint;  // empty without a Unicode table
};

// PSF 1 table: per glyph, 16-bit code points up to FFFF; FFFE starts sequences, which are skipped.
void readPsf1Table(const Bytes& data, std::size_t at, FontFile& font) {
  bool inSequence = false;
  for (std::size_t glyph = 0; glyph < font.glyphCount && at + 1 < data.size(); at += 2) {
    const char32_t value = data[at] | data[at + 1] << 8;
    if (value == 0xFFFF) {
      ++glyph;
      inSequence = false;
    } else if (value == 0xFFFE) {
      inSequence = true;
    } else if (!inSequence) {
      font.glyphOfCodePoint.emplace(value, glyph);
    }
  }
}

// One UTF-8 code point from `at`, which moves past it.
char32_t decodeUtf8(const Bytes& data, std::size_t& at) {
  const std::uint8_t lead = data[at++];
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t value = extra == 3   ? lead & 0x07
                   : extra == 2 ? lead & 0x0F
                   : extra == 1 ? lead & 0x1F
                                : lead;
  for (; extra > 0 && at < data.size(); --extra) value = value << 6 | (data[at++] & 0x3F);
  return value;
}

// PSF 2 table: per glyph, UTF-8 code points up to FF; FE starts sequences, which are skipped.
void readPsf2Table(const Bytes& data, std::size_t at, FontFile& font) {
  bool inSequence = false;
  for (std::size_t glyph = 0; glyph < font.glyphCount && at < data.size();) {
    if (data[at] == 0xFF) {
      ++glyph;
      ++at;
      inSequence = false;
    } else if (data[at] == 0xFE) {
      inSequence = true;
      ++at;
    } else {
      const char32_t value = decodeUtf8(data, at);
      if (!inSequence) font.glyphOfCodePoint.emplace(value, glyph);
    }
  }
}

FontFile parse(const Bytes& data, const std::string& path) {
  FontFile font;
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    font.glyphCount = (data[2] & 0x01) ? 512 : 256;
    font.bytesPerGlyph = font.height = data[3];
    font.width = 8;
    font.glyphOffset = 4;
    const std::size_t tableAt = font.glyphOffset + font.glyphCount * font.bytesPerGlyph;
    if ((data[2] & 0x02) && tableAt <= data.size()) readPsf1Table(data, tableAt, font);
  } else if (data.size() >= 32 && le32(data, 0) == 0x864AB572) {
    font.glyphOffset = le32(data, 8);
    font.glyphCount = le32(data, 16);
    font.bytesPerGlyph = le32(data, 20);
    font.height = le32(data, 24);
    font.width = le32(data, 28);
    const std::size_t tableAt = font.glyphOffset + font.glyphCount * font.bytesPerGlyph;
    if ((le32(data, 12) & 0x01) && tableAt <= data.size()) readPsf2Table(data, tableAt, font);
  } else {
    throw std::runtime_error(path + " is not a PSF font");
  }
  if (font.width != kGlyphWidth || font.height != kGlyphHeight ||
      font.bytesPerGlyph != kGlyphHeight)
    throw std::runtime_error(path + " is not an 8x16 font");
  if (font.glyphOffset + font.glyphCount * font.bytesPerGlyph > data.size() ||
      font.glyphCount < 256)
    throw std::runtime_error(path + " is cut short");
  return font;
}

// The font's glyph for a CP437 byte: by its code point where the font has a table.
std::size_t glyphIndex(const FontFile& font, std::uint8_t cp437, const std::string& path) {
  if (font.glyphOfCodePoint.empty()) return cp437;
  const auto found = font.glyphOfCodePoint.find(cp437Glyph(cp437));
  if (found == font.glyphOfCodePoint.end())
    throw std::runtime_error(path + " has no glyph for CP437 byte " + std::to_string(cp437));
  return found->second;
}

}  // namespace

ConsoleFont ConsoleFont::load(const std::string& path) {
  const Bytes data = readFile(path);
  const FontFile font = parse(data, path);
  ConsoleFont result;
  for (int byte = 0; byte < 256; ++byte) {
    const std::size_t index = glyphIndex(font, static_cast<std::uint8_t>(byte), path);
    std::memcpy(result.glyphs_[byte].data(), &data[font.glyphOffset + index * font.bytesPerGlyph],
                kGlyphHeight);
  }
  return result;
}

}  // namespace brugnafo::screenshots
