// The one UTF-8 decoder: source texts, keys typed and text shown on a terminal all read with it.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace brugnafo {

// One character read from UTF-8: its code point and how many bytes it took. `length` is 0 when
// the bytes are no valid UTF-8: a byte that cannot begin a character, a character cut short,
// an overlong form, a surrogate or a code point past U+10FFFF.
struct Utf8Char {
  char32_t codePoint = 0;
  std::size_t length = 0;
};

// How many bytes a character that starts with `lead` takes (1 to 4), or 0 when no character
// can start with it (a continuation byte, C0, C1, F5 to FF).
constexpr std::size_t utf8LengthFromLead(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The character that starts at `at` in `text`.
constexpr Utf8Char decodeUtf8(std::string_view text, std::size_t at) {
  if (at >= text.size()) return {};
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = utf8LengthFromLead(lead);
  if (length == 0 || at + length > text.size()) return {};
  if (length == 1) return {lead, 1};
  char32_t codePoint = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xC0) != 0x80) return {};
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[length] || codePoint > 0x10FFFF) return {};
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return {};
  return {codePoint, length};
}

}  // namespace brugnafo
