// The UTF-8 decoder every reader of UTF-8 uses: each length's bounds, and every kind of bad input.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string_view>

#include "platform/Utf8.h"

namespace brugnafo {
namespace {

TEST(Utf8DecodingTest, ReadsEachLengthAndRefusesWhatIsNoUtf8) {
  const struct {
    std::string_view bytes;
    char32_t codePoint;  // 0 with length 0: refused
    std::size_t length;
  } cases[] = {
      {"A", U'A', 1},
      {"\x7f", 0x7F, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xe2\x94\x80", 0x2500, 3},
      {"\xef\xbf\xbf", 0xFFFF, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\xe9xyz", 0, 0},           // a Latin-1 byte: a lead cut short
      {"\x80", 0, 0},              // a stray continuation byte
      {"\xc0\x80", 0, 0},          // overlong NUL
      {"\xc1\xbf", 0, 0},          // overlong 7F
      {"\xe0\x9f\xbf", 0, 0},      // overlong 7FF
      {"\xf0\x8f\xbf\xbf", 0, 0},  // overlong FFFF
      {"\xed\xa0\x80", 0, 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xf5\x80\x80\x80", 0, 0},  // a lead no character has
      {"\xe2\x94", 0, 0},          // cut off at the end
      {"\xe2\x41\x80", 0, 0},      // a continuation that is not one
  };
  for (const auto& c : cases) {
    const Utf8Char got = decodeUtf8(c.bytes, 0);
    EXPECT_EQ(got.length, c.length) << ::testing::PrintToString(c.bytes);
    if (c.length > 0) {
      EXPECT_EQ(got.codePoint, c.codePoint) << ::testing::PrintToString(c.bytes);
    }
  }
}

TEST(Utf8DecodingTest, ReadsFromAnyPositionAndRefusesPastTheEnd) {
  constexpr std::string_view text = "a\xc3\xa8z";
  static_assert(decodeUtf8(text, 1).codePoint == 0xE8, "the decoder runs at compile time");
  EXPECT_EQ(decodeUtf8(text, 1).length, 2u);
  EXPECT_EQ(decodeUtf8(text, 2).length, 0u) << "inside a character";
  EXPECT_EQ(decodeUtf8(text, 3).codePoint, U'z');
  EXPECT_EQ(decodeUtf8(text, 4).length, 0u);
}

}  // namespace
}  // namespace brugnafo
