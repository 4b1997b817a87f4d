// UTF-8 output of code points: each length's first and last code point, as bytes written out.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "platform/Cp437.h"

namespace brugnafo {
namespace {

TEST(Utf8EncodingTest, EachLengthFromItsFirstToItsLastCodePoint) {
  const struct {
    char32_t codePoint;
    std::string bytes;
  } cases[] = {
      {U'\0', std::string(1, '\0')},
      {U'A', "A"},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0xE9, "\xc3\xa9"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0x2500, "\xe2\x94\x80"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x1F600, "\xf0\x9f\x98\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : cases) {
    std::string out = "<";
    appendUtf8(out, c.codePoint);
    EXPECT_EQ(out, "<" + c.bytes) << "U+" << std::hex << static_cast<unsigned>(c.codePoint);
  }
}

}  // namespace
}  // namespace brugnafo
