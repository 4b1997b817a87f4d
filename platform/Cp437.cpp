// Code page 437 glyph table and conversions between CP437 bytes and UTF-8.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/Cp437Table.h"

namespace brugnafo {
namespace {

// Bytes become glyphs by direct index into a 256-entry table; code points become bytes by binary
// search in a sorted reverse copy of it, extended with aliases. The string conversions apply these
// lookups character by character, with UTF-8 decoding or encoding around them. Towards CP437, a
// control character below 32 and the graphic glyph of such a byte both give that byte.
constexpr const std::array<char32_t, 256>& kGlyphs = kCp437Glyphs;

// Other code points that keyboards send for characters CP437 has under a neighbouring glyph.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 4> kAliases = {{
    {U'\u03B2', 0xE1},  // Greek beta typed for the sharp s glyph
    {U'\u03BC', 0xE6},  // Greek mu for the micro sign
    {U'\u2126', 0xEA},  // ohm sign for capital omega
    {U'\u2211', 0xE4},  // n-ary summation for capital sigma
}};

struct ReverseEntry {
  char32_t codePoint;
  std::uint8_t byte;
};

const std::array<ReverseEntry, 256 + kAliases.size()>& reverseTable() {
  // Built once, on the first call; C++ makes this initialisation thread-safe, and later calls only
  // read.
  static const auto table = [] {
    std::array<ReverseEntry, 256 + kAliases.size()> t{};
    for (int b = 0; b < 256; ++b) t[b] = {kGlyphs[b], static_cast<std::uint8_t>(b)};
    t[0] = {U'\0', 0};  // a blank glyph belongs to 32, not to NUL
    // Ties 255 to the no-break space, leaving the plain space to byte 32.
    t[255] = {U'\u00A0', 255};
    for (std::size_t i = 0; i < kAliases.size(); ++i) {
      t[256 + i] = {kAliases[i].first, kAliases[i].second};
    }
    // std::sort may reorder equal elements, so a code point entered twice could give either byte;
    // a new alias must not repeat one already present.
    std::sort(t.begin(), t.end(), [](const ReverseEntry& a, const ReverseEntry& b) {
      return a.codePoint < b.codePoint;
    });
    return t;
  }();
  return table;
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // The lead byte carries the top bits and each following byte six more: U+03B2 gives CE B2.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t cp437Glyph(std::uint8_t byte) noexcept {
  return kGlyphs[byte];
}

void appendUtf8Glyph(std::string& out, std::uint8_t byte) {
  appendUtf8(out, kGlyphs[byte]);
}

std::optional<std::uint8_t> cp437FromCodePoint(char32_t codePoint) noexcept {
  // Stops at 126 because byte 127 shows a graphic glyph.
  if (codePoint >= 32 && codePoint < 127) return static_cast<std::uint8_t>(codePoint);
  const auto& table = reverseTable();
  auto it = std::lower_bound(table.begin(), table.end(), codePoint,
                             [](const ReverseEntry& e, char32_t cp) { return e.codePoint < cp; });
  // lower_bound gives the first entry not below the code point, which may be a different one,
  // hence the equality test.
  if (it != table.end() && it->codePoint == codePoint) return it->byte;
  return std::nullopt;
}

std::string cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // Only an estimate: a glyph takes 1 to 3 bytes, and the string grows when needed.
  out.reserve(cp437.size() * 2);
  for (char c : cp437) appendUtf8Glyph(out, static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace brugnafo
