// The screen's rows as lines of text for the terminal's normal screen, where the program's last
// screen is left at its end.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <span>
#include <string>

#include "backends/terminal/TerminalPen.h"
#include "platform/ScreenModel.h"

namespace brugnafo {

// Row `row` of `screen` as a line: up to its last cell that shows anything (a glyph, or a
// background other than black) and at most `width` cells, in its colours when `colours` is set
// (each line sets them afresh); then the colours reset and a line end.
void appendScreenLine(const ScreenModel& screen, int row, int width, ColourMode mode, bool colours,
                      std::string& out);

// Rows 1 to `rows` of `screen` as such lines.
std::string screenLines(const ScreenModel& screen, int rows, int width, ColourMode mode,
                        bool colours);

// The coloured lines of the screen last shown, kept up to date frame by frame: the row shifts
// move the lines made before, and only rows that then differ are made again.
class ScreenLines {
 public:
  explicit ScreenLines(ColourMode mode) : mode_(mode) {}

  // Brings the lines up to `screen`, given the row `shifts` made since the last update (oldest
  // first), each line at most `width` cells.
  void update(const ScreenModel& screen, std::span<const RowShift> shifts, int width);
  // Appends rows 1 to `rows` as screenLines(screen, rows, width, mode, true) would make them.
  void appendTo(int rows, std::string& out) const;

 private:
  struct Row {
    std::array<Cell, ScreenModel::Columns> cells{};
    std::string line;
    bool known = false;
  };

  ColourMode mode_;
  int width_ = -1;
  std::array<Row, ScreenModel::Rows> rows_{};
};

}  // namespace brugnafo
