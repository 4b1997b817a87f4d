// Texts written readably as UTF-8 in the source and turned into CP437 bytes by the compiler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Cp437Table.h"

namespace brugnafo {

// A CP437 text made at compile time, so no conversion runs (or can fail) while a screen is
// drawn: a character that CP437 lacks, or broken UTF-8, stops the build. Control characters
// below 32 stand for themselves.
class Cp437Text {
 public:
  static constexpr std::size_t kCapacity = 96;

  template <std::size_t N>
  consteval Cp437Text(const char (&utf8)[N]) {  // NOLINT: converts implicitly by design
    static_assert(N - 1 <= kCapacity, "text too long for a Cp437Text");
    for (std::size_t i = 0; i + 1 < N;) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      const std::size_t length = lead < 0x80             ? 1
                                 : (lead & 0xE0) == 0xC0 ? 2
                                 : (lead & 0xF0) == 0xE0 ? 3
                                                         : 0;
      if (length == 0 || i + length > N - 1) throw "broken UTF-8 in a Cp437Text";
      char32_t codePoint = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
      for (std::size_t k = 1; k < length; ++k) {
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      }
      bytes_[size_++] = static_cast<char>(byteFor(codePoint));
      i += length;
    }
  }

  constexpr std::string_view view() const { return {bytes_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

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
