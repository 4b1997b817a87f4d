// The terminal's pen: the SGR sequences that set it to a DOS attribute in each colour mode.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brugnafo {

// How the terminal is told colours. DOS colour numbers are not ANSI numbers (DOS 1 is blue,
// ANSI 1 red), so every mode maps them.
enum class ColourMode {
  Ansi8,       // 30-37 and 40-47; bright foregrounds as bold
  Ansi16,      // bright foregrounds as 90-97
  TrueColour,  // the exact VGA palette as 24-bit colour
};

// Appends the SGR sequence that changes the pen from `from` (empty: unknown, so every part is
// set after a reset) to `to`, naming only what changed. Nothing when they are the same.
void appendPenChange(ColourMode mode, std::optional<std::uint8_t> from, std::uint8_t to,
                     std::string& out);

}  // namespace brugnafo
