// What the terminal is: checks that it can show the screen, and what terminfo says about it.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/terminal/TerminalRenderer.h"

namespace brugnafo {

struct TerminalCapabilities {
  ColourMode colourMode = ColourMode::Ansi8;
  // bce: erased cells take the current background, so erasing can stand in for blanks.
  bool backColourErase = false;
  bool eraseCharacters = false;  // terminfo ech, in its ECMA-48 form CSI n X
  std::string hideCursor;        // terminfo civis, or the VT220 sequence
  std::string showCursor;        // terminfo cnorm, or the VT220 sequence
  std::string enterAltScreen;    // terminfo smcup; empty: the terminal has no alternate screen
  std::string leaveAltScreen;    // terminfo rmcup
  double loneEscDelay = 0.1;     // seconds a lone Esc waits for the rest of a key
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

// The lone-Esc delay in seconds from ESCDELAY's text (milliseconds, as curses programs take it):
// a plain decimal number up to 10000; anything else, or no text, gives `fallback`.
double escDelayFromText(const char* text, double fallback) noexcept;

}  // namespace brugnafo
