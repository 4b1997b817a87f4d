// Code page 437: the glyph of every byte, UTF-8 output, and the reverse map for input.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brugnafo {

// The Unicode code point shown for a CP437 byte; 1 to 31 and 127 are their graphic glyphs and
// 0 shows as a blank.
char32_t cp437Glyph(std::uint8_t byte) noexcept;

// A Unicode code point as UTF-8 (1 to 4 bytes), appended to `out`.
void appendUtf8(std::string& out, char32_t codePoint);

// The glyph of a CP437 byte as UTF-8 (1 to 3 bytes), appended to `out`.
void appendUtf8Glyph(std::string& out, std::uint8_t byte);

// The CP437 byte whose glyph is `codePoint`, if there is one. Plain ASCII 32 to 126 maps to itself.
std::optional<std::uint8_t> cp437FromCodePoint(char32_t codePoint) noexcept;

// Converts CP437 bytes to UTF-8 glyphs (for golden screens and diagnostics).
std::string cp437ToUtf8(std::string_view cp437);

}  // namespace brugnafo
