// What the terminal is: checks that it can show the screen, and what terminfo says about it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/TerminalRenderer.h"

namespace brugnafo {

struct TerminalCapabilities {
  ColourMode colourMode = ColourMode::Ansi8;
  std::string hideCursor;  // terminfo civis, or the VT220 sequence
  std::string showCursor;  // terminfo cnorm, or the VT220 sequence
  // The terminal's own strings for the keys the decoder knows (kcuu1, khome, kf1, ...).
  std::vector<std::pair<std::string, unsigned char>> keyStrings;
};

// Reads the terminfo entry of $TERM for the terminal on `outputFd`. Without a usable terminal
// (input or output not a terminal, TERM unset, "dumb" or unknown, no cursor addressing) it
// returns nothing and sets `error` to a one-line reason.
std::optional<TerminalCapabilities> readTerminalCapabilities(int inputFd, int outputFd,
                                                             std::string& error);

// Direct colour when COLORTERM says "truecolor" or "24bit" or terminfo has RGB or Tc (or a
// colour count of 2^24); else 16 colours with 16 or more, else 8 (bright as bold).
ColourMode chooseColourMode(std::string_view colorterm, int colours, bool directColour) noexcept;

}  // namespace brugnafo
