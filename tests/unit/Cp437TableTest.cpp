// The CP437 glyph table against sources outside this program: Python's cp437 codec for 128 to
// 255 and for printable ASCII, and the well-known graphic glyphs of the control codes 1 to 31
// and 127, written out here.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/Cp437.h"

namespace brugnafo {
namespace {

// Python's codec, asked for the code point of every byte from 32 to 255, one a line.
std::string pythonCodePoints() {
  const std::string command = std::string(BRUGNAFO_PYTHON) +
                              " -c \"import sys; [print(ord(bytes([b]).decode('cp437'))) for b in "
                              "range(32, 256)]\"";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST(Cp437TableTest, BytesFrom32To255ButDelAreThoseOfPythonsCodec) {
  const std::string lines = pythonCodePoints();
  ASSERT_FALSE(lines.empty()) << "python3 gave nothing";
  std::size_t at = 0;
  for (int byte = 32; byte < 256; ++byte) {
    // Python keeps DEL as itself; its glyph is in the written list below.
    const bool del = byte == 127;
    const std::size_t end = lines.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "python3 stopped before byte " << byte;
    const auto expected = static_cast<char32_t>(std::stoul(lines.substr(at, end - at)));
    at = end + 1;
    if (del) continue;
    EXPECT_EQ(static_cast<std::uint32_t>(cp437Glyph(static_cast<std::uint8_t>(byte))),
              static_cast<std::uint32_t>(expected))
        << "byte " << byte;
  }
}

TEST(Cp437TableTest, ControlCodesShowTheirGraphicGlyphs) {
  constexpr char32_t kGlyphs[32] = {
      U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
      U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
      U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
      U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
  };
  for (int byte = 0; byte < 32; ++byte) {
    EXPECT_EQ(static_cast<std::uint32_t>(cp437Glyph(static_cast<std::uint8_t>(byte))),
              static_cast<std::uint32_t>(kGlyphs[byte]))
        << "byte " << byte;
  }
  EXPECT_EQ(static_cast<std::uint32_t>(cp437Glyph(127)), 0x2302u) << "the house";
}

// Typed characters find their CP437 byte: each glyph its own byte, and the neighbours that
// keyboards send for four glyphs (Greek beta, mu and the ohm and sum signs) those glyphs' bytes.
TEST(Cp437TableTest, TypedCharactersFindTheirByteAndFourNeighboursTheirGlyphs) {
  for (int byte = 32; byte < 256; ++byte) {
    EXPECT_EQ(cp437FromCodePoint(cp437Glyph(static_cast<std::uint8_t>(byte))), byte) << byte;
  }
  struct Case {
    char32_t typed;
    std::optional<std::uint8_t> byte;
  };
  constexpr Case kCases[] = {
      {U'\u03B2', 0xE1}, {U'\u03BC', 0xE6}, {U'\u2126', 0xEA},         {U'\u2211', 0xE4},
      {U'\u00B5', 0xE6}, {U'\u00DF', 0xE1}, {U'\u20AC', std::nullopt}, {U'\u0391', std::nullopt},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(cp437FromCodePoint(c.typed), c.byte) << "U+" << std::hex << std::uint32_t(c.typed);
  }
}

}  // namespace
}  // namespace brugnafo
