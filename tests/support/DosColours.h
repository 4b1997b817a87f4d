// The colours the tests expect for DOS colours 0 to 15, written out apart from the program's
// own palette so that a wrong colour there cannot pass its own check.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace brugnafo::testing {

// The VGA text palette as 0xRRGGBB; 6 is brown, not dark yellow.
inline constexpr std::array<std::uint32_t, 16> kVgaColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The ANSI palette entry that shows each DOS colour: DOS 1 blue is ANSI 4, DOS 6 brown ANSI 3.
inline constexpr std::array<int, 16> kAnsiOfDos = {0, 4,  2,  6,  1, 5,  3,  7,
                                                   8, 12, 10, 14, 9, 13, 11, 15};

// Whether the 8-bit components are DOS colour `dos` (0-15) in the VGA palette.
constexpr bool isVgaColour(int red, int green, int blue, int dos) {
  return static_cast<std::uint32_t>(red << 16 | green << 8 | blue) == kVgaColours[dos];
}

}  // namespace brugnafo::testing
