// The terminal's size, whether the 80x25 screen fits, and the notice shown when it does not.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace brugnafo {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// The size of the terminal on `fd`; 80x25 when the terminal does not tell.
TerminalSize querySize(int fd) noexcept;

bool fitsScreen(TerminalSize size) noexcept;

// The notice line shown instead of the screen on a terminal smaller than 80x25.
std::string sizeNoticeText(TerminalSize size);

// The bytes that clear the terminal and show the notice at its top-left.
std::string sizeNoticeFrame(TerminalSize size);

// The row below the notice, where the shell goes on if the program ends while it is shown.
int rowBelowSizeNotice(TerminalSize size) noexcept;

}  // namespace brugnafo
