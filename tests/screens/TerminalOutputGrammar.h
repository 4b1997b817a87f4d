// Checks terminal output against the renderer's own vocabulary, so no text byte passes as a
// control.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brugnafo::testing {

// Where the output first leaves the vocabulary, and the bytes found there.
struct ForeignBytes {
  std::size_t offset;
  std::string bytes;  // up to 16 bytes from `offset`, shown as hex
};

// The vocabulary the terminal back end speaks:
// - printable UTF-8 in shortest form: no C0 or C1 control, no DEL, no surrogate;
// - carriage return and line feed (cursor moves), and the bell when `bellAllowed`;
// - ESC M (reverse index);
// - CSI with decimal parameters and ';' only, ending in H (place), A B C D (move), m (colours),
//   r (scrolling region) or J (erase);
// - any of `ownSequences` (the terminal's own cursor show and hide strings), matched literally.
// Anything else is foreign: OSC, DCS, private CSI forms, lone ESC, C1 bytes, broken UTF-8.
class TerminalOutputGrammar {
 public:
  explicit TerminalOutputGrammar(std::vector<std::string> ownSequences = {},
                                 bool bellAllowed = true)
      : own_(std::move(ownSequences)), bellAllowed_(bellAllowed) {}

  // The first foreign bytes in `out`, or nothing when it is all the back end's own.
  std::optional<ForeignBytes> firstForeign(std::string_view out) const {
    std::size_t i = 0;
    while (i < out.size()) {
      const std::size_t length = tokenLength(out, i);
      if (length == 0) return ForeignBytes{i, hex(out.substr(i, 16))};
      i += length;
    }
    return std::nullopt;
  }

  // How often `sequence` occurs as a whole token of `out` (e.g. "\a" for bells).
  std::size_t countTokens(std::string_view out, std::string_view sequence) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < out.size();) {
      const std::size_t length = tokenLength(out, i);
      if (length == 0) return count;
      if (out.substr(i, length) == sequence) ++count;
      i += length;
    }
    return count;
  }

 private:
  // The length of the token at `i`, or 0 when none of the vocabulary starts there.
  std::size_t tokenLength(std::string_view out, std::size_t i) const {
    for (const std::string& own : own_) {
      if (!own.empty() && out.substr(i, own.size()) == own) return own.size();
    }
    const auto byte = static_cast<std::uint8_t>(out[i]);
    if (byte == '\r' || byte == '\n') return 1;
    if (byte == '\a') return bellAllowed_ ? 1 : 0;
    if (byte == 0x1b) return escapeLength(out, i);
    return utf8Length(out, i);
  }

  static std::size_t escapeLength(std::string_view out, std::size_t i) {
    if (out.substr(i, 2) == "\x1bM") return 2;
    if (out.substr(i, 2) != "\x1b[") return 0;
    std::size_t j = i + 2;
    while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
    if (j >= out.size()) return 0;
    switch (out[j]) {
      case 'H':
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'm':
      case 'r':
      case 'J':
      case 'K':
      case 'X':
        return j + 1 - i;
      default:
        return 0;
    }
  }

  static std::size_t utf8Length(std::string_view out, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(out[i]);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xe0) == 0xc0) {
      length = 2;
      code = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3;
      code = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return 0;
    }
    if (i + length > out.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(out[i + k]);
      if ((next & 0xc0) != 0x80) return 0;
      code = (code << 6) | (next & 0x3f);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool shortest = code >= kLeast[length];
    const bool control = code >= 0x80 && code <= 0x9f;
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    return shortest && !control && !surrogate && code <= 0x10ffff ? length : 0;
  }

  static std::string hex(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
      char digits[4];
      std::snprintf(digits, sizeof digits, "%02x ",
                    static_cast<unsigned>(static_cast<std::uint8_t>(c)));
      out += digits;
    }
    return out;
  }

  std::vector<std::string> own_;
  bool bellAllowed_;
};

}  // namespace brugnafo::testing
