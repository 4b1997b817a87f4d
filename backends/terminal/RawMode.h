// The terminal's raw input mode: keys byte by byte, no echo, signals from Ctrl-C and Ctrl-Z kept.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <termios.h>

namespace brugnafo {

// `cooked` with raw input and output: no echo, no line editing, no CR/NL translation, no
// XON/XOFF, no output processing, 8-bit characters, reads that return as soon as one byte is
// there. ISIG stays on, so Ctrl-C, Ctrl-\ and Ctrl-Z still raise their signals.
termios rawModeOf(const termios& cooked) noexcept;

}  // namespace brugnafo
