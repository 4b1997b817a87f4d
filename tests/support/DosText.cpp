// DOS texts for the tests, from UTF-8 through the CP437 reverse map.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/DosText.h"

#include <stdexcept>

#include "platform/Cp437.h"
#include "platform/Utf8.h"

namespace brugnafo {

// Turns readable UTF-8 into the CP437 bytes that the tests feed to the program or expect from it.
// Each character becomes exactly one byte, so the result is never longer than the input; a
// character that cannot be converted throws instead of being replaced.
std::string toCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char c = decodeUtf8(utf8, i);
    // A length of zero would leave `i` where it is and the loop would never end.
    if (c.length == 0) throw std::invalid_argument("toCp437: broken UTF-8");
    i += c.length;
    if (c.codePoint < 32) {
      out.push_back(static_cast<char>(c.codePoint));
      continue;
    }
    auto byte = cp437FromCodePoint(c.codePoint);
    if (!byte) throw std::invalid_argument("toCp437: no CP437 glyph for a character");
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

namespace testing {

std::string dosText(std::initializer_list<std::string> utf8Lines) {
  std::string out;
  for (const auto& line : utf8Lines) out += toCp437(line) + "\r\n";
  return out;
}

}  // namespace testing
}  // namespace brugnafo
