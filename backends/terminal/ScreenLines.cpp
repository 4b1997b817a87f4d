// Screen rows as coloured lines, made again only where a frame changed them.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/ScreenLines.h"

#include <algorithm>
#include <optional>

#include "platform/Cp437.h"

namespace brugnafo {
namespace {

// A blank on a coloured background still shows: a space with attribute 0x10 counts, one with 0x0F
// does not.
bool showsSomething(const Cell& cell) {
  const bool blankGlyph = cell.glyph == ' ' || cell.glyph == 0 || cell.glyph == 255;
  return !blankGlyph || attrBackground(cell.attr) != 0;
}

}  // namespace

void appendScreenLine(const ScreenModel& screen, int row, int width, ColourMode mode, bool colours,
                      std::string& out) {
  width = std::clamp(width, 0, ScreenModel::Columns);
  // Ends at 0 for a row that shows nothing, which then becomes a bare line end.
  int last = width;
  while (last >= 1 && !showsSomething(screen.at(row, last))) --last;
  // Starting each line with an unknown pen makes its first cell set every colour, so a stored line
  // stays right wherever its row moves.
  std::optional<std::uint8_t> pen;
  for (int column = 1; column <= last; ++column) {
    const Cell& cell = screen.at(row, column);
    if (colours) {
      appendPenChange(mode, pen, cell.attr, out);
      pen = cell.attr;
    }
    appendUtf8Glyph(out, cell.glyph);
  }
  if (pen) out += "\x1b[0m";
  out += "\r\n";
}

std::string screenLines(const ScreenModel& screen, int rows, int width, ColourMode mode,
                        bool colours) {
  std::string out;
  for (int row = 1; row <= std::min(rows, ScreenModel::Rows); ++row) {
    appendScreenLine(screen, row, width, mode, colours, out);
  }
  return out;
}

void ScreenLines::update(const ScreenModel& screen, std::span<const RowShift> shifts, int width) {
  // The width decides where lines are cut, so a new one makes every stored line stale.
  if (width != width_) {
    for (Row& row : rows_) row.known = false;
    width_ = width;
  }
  for (const RowShift& shift : shifts) {
    if (shift.top < 1 || shift.bottom > ScreenModel::Rows || shift.top >= shift.bottom) continue;
    // Rows count from 1 and `end` is exclusive: top 2 and bottom 5 give indices 1 to 4.
    const auto first = rows_.begin() + (shift.top - 1);
    const auto end = rows_.begin() + shift.bottom;
    if (shift.up) {
      // Cells and line move together, so the comparison below can keep the line; the row that
      // wraps round to the freed edge is stale.
      std::rotate(first, first + 1, end);
      (end - 1)->known = false;
    } else {
      std::rotate(first, end - 1, end);
      first->known = false;
    }
  }
  for (int r = 1; r <= ScreenModel::Rows; ++r) {
    Row& row = rows_[r - 1];
    // Reads a whole row through one pointer, which relies on its cells lying side by side in the
    // model.
    const bool same = row.known && std::equal(row.cells.begin(), row.cells.end(), &screen.at(r, 1));
    if (same) continue;
    std::copy_n(&screen.at(r, 1), ScreenModel::Columns, row.cells.begin());
    row.line.clear();
    appendScreenLine(screen, r, width_, mode_, true, row.line);
    row.known = true;
  }
}

// Before the first update the stored lines are empty, so nothing is appended, not even line ends.
void ScreenLines::appendTo(int rows, std::string& out) const {
  for (int r = 1; r <= std::min(rows, ScreenModel::Rows); ++r) out += rows_[r - 1].line;
}

}  // namespace brugnafo
