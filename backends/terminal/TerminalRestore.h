// Where the shell goes on when the terminal is given back: below the last screen's content.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/ScreenModel.h"

namespace brugnafo {

// The row where the shell goes on: below the last row that shows anything (a glyph other than
// a blank, or a background other than black) and not above the console's `cursorRow`. 26 when
// that is past the screen.
int promptRow(const ScreenModel& screen, int cursorRow) noexcept;

}  // namespace brugnafo
