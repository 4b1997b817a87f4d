// Texts written readably as UTF-8 in the source and turned into CP437 bytes by the compiler.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Cp437Table.h"
#include "platform/Utf8.h"

namespace brugnafo {

// A CP437 text made at compile time, the one way CP437 text is written in the source: no
// conversion runs (or can fail) while a screen is drawn, and a character that CP437 lacks, or
// broken UTF-8, stops the build. Control characters below 32 stand for themselves.
class Cp437Text {
 public:
  static constexpr std::size_t kCapacity = 128;  // characters

  template <std::size_t N>
  consteval Cp437Text(const char (&utf8)[N]) {  // NOLINT: converts implicitly by design
    const std::string_view text(utf8, N - 1);
    for (std::size_t i = 0; i < text.size();) {
      const Utf8Char c = decodeUtf8(text, i);
      if (c.length == 0) throw "broken UTF-8 in a Cp437Text";
      if (size_ == kCapacity) throw "text too long for a Cp437Text";
      bytes_[size_++] = static_cast<char>(byteFor(c.codePoint));
      i += c.length;
    }
  }

  constexpr std::string_view view() const { return {bytes_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  // The text `count` times over, as for a rule of box lines.
  std::string repeated(std::size_t count) const {
    std::string out;
    out.reserve(count * size_);
    for (std::size_t i = 0; i < count; ++i) out += view();
    return out;
  }

 private:
  static consteval std::uint8_t byteFor(char32_t codePoint) {
    if (codePoint < 127) return static_cast<std::uint8_t>(codePoint);
    for (int byte = 1; byte < 256; ++byte) {
      if (kCp437Glyphs[byte] == codePoint) return static_cast<std::uint8_t>(byte);
    }
    throw "a character with no CP437 glyph in a Cp437Text";
  }

  std::array<char, kCapacity> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace brugnafo
