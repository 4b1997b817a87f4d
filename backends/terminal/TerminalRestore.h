// What gives the terminal back at the end: where the shell goes on, and the bytes that reset it.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "platform/ScreenModel.h"

namespace brugnafo {

// The row where the shell goes on: below the last row that shows anything (a glyph other than
// a blank, or a background other than black) and not above the console's `cursorRow`. 26 when
// that is past the screen.
int promptRow(const ScreenModel& screen, int cursorRow) noexcept;

// Bytes that reset the scrolling region and the colours, put the cursor at column 1 of `row`
// (a line end from row 25 when `row` is past it, which scrolls a 25-row terminal once) and show
// the cursor with `showCursor`.
std::string restoreBytes(int row, std::string_view showCursor);

}  // namespace brugnafo
