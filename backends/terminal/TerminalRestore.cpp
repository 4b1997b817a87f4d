// The place of the shell prompt below the last screen's content.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/TerminalRestore.h"

#include <algorithm>

namespace brugnafo {
namespace {

// Finds where the shell prompt can go without covering the last screen, and builds the bytes that
// put the cursor there. promptRow looks for the lowest row that shows something and may yield Rows
// + 1, which restoreBytes turns into a line end from the last row.
bool showsSomething(const Cell& cell) {
  const bool blankGlyph = cell.glyph == ' ' || cell.glyph == 0 || cell.glyph == 255;
  return !blankGlyph || attrBackground(cell.attr) != 0;
}

int lastRowShowingSomething(const ScreenModel& screen) {
  for (int row = ScreenModel::Rows; row >= 1; --row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      if (showsSomething(screen.at(row, column))) return row;
    }
  }
  return 0;
}

}  // namespace

int promptRow(const ScreenModel& screen, int cursorRow) noexcept {
  // A wholly blank screen gives 0 + 1, so the cursor's row decides unless it is above row 1.
  const int below = lastRowShowingSomething(screen) + 1;
  return std::clamp(std::max(below, cursorRow), 1, ScreenModel::Rows + 1);
}

}  // namespace brugnafo
