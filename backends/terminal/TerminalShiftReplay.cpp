// Band shifts replayed with the terminal's scrolling region, where that saves output.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <limits>

#include "backends/terminal/TerminalCells.h"
#include "backends/terminal/TerminalRenderer.h"

namespace brugnafo {

using namespace terminal_cells;

void TerminalRenderer::replayShifts(const ScreenModel& screen, std::span<const RowShift> shifts,
                                    std::string& out) {
  for (std::size_t i = 0; i < shifts.size();) {
    std::size_t j = i;
    while (j < shifts.size() && shifts[j] == shifts[i]) ++j;
    replayShift(shifts[i], static_cast<int>(j - i), screen, out);
    i = j;
  }
}

// Repeats `count` equal shifts with the scrolling region when that leaves fewer bytes to write.
void TerminalRenderer::replayShift(const RowShift& shift, int count, const ScreenModel& screen,
                                   std::string& out) {
  if (shift.top < 1 || shift.bottom > ScreenModel::Rows || shift.top >= shift.bottom) return;
  // With bce the rows that come free are blank in the pen's background; the pen is chosen to
  // be the background most of those rows' blanks have in the screen to be shown.
  const int freedTop = shift.up ? std::max(shift.top, shift.bottom - count + 1) : shift.top;
  const int freedBottom = shift.up ? shift.bottom : std::min(shift.bottom, shift.top + count - 1);
  const int freedBackground = commonBlankBackground(screen, freedTop, freedBottom);
  TerminalCell freed{};
  if (backColourErase_) freed = TerminalCell{Cell{' ', makeAttr(7, freedBackground, false)}, true};

  // Where a row of the band comes from once shifted: a row of the band, or none (freed).
  const auto sourceRow = [&](int r) {
    const int from = shift.up ? r + count : r - count;
    return from < shift.top || from > shift.bottom ? 0 : from;
  };
  // Roughly the bytes still to write: each differing cell, and a cursor move per run of them;
  // counted no further than `enough`.
  const auto bytesToWrite = [&](bool shifted, int enough) {
    int n = 0;
    for (int r = shift.top; r <= shift.bottom && n <= enough; ++r) {
      const int from = shifted ? sourceRow(r) : r;
      if (from != 0 && rowShowsExactly(screen, r, from)) continue;
      bool inRun = false;
      for (int c = 1; c <= ScreenModel::Columns; ++c) {
        const TerminalCell shown = from == 0 ? freed : shownAt(from, c);
        const bool differs = !looksSame(shown, screen.at(r, c));
        if (differs) n += inRun ? 1 : 1 + kMoveCost;
        inRun = differs;
      }
    }
    return n;
  };
  const bool regionReady = regionTop_ == shift.top && regionBottom_ == shift.bottom;
  const int scrollCost = (regionReady ? 0 : kScrollCost) + kMoveCost + count;
  const int afterReplay = bytesToWrite(true, std::numeric_limits<int>::max()) + scrollCost;
  if (afterReplay >= bytesToWrite(false, afterReplay)) return;

  if (!regionReady) {
    out += "\x1b[" + std::to_string(shift.top) + ';' + std::to_string(shift.bottom) + 'r';
    regionTop_ = shift.top;
    regionBottom_ = shift.bottom;
    cursorRow_ = 0;  // setting the region also moves the cursor
  }
  if (backColourErase_) {
    setBackground(freedBackground, textAttrOn(screen, freedTop, freedBottom, freedBackground), out);
  }
  const int edge = shift.up ? shift.bottom : shift.top;
  if (cursorRow_ != edge) {
    out += cursorPosition(edge, 1);
    cursorRow_ = edge;
    cursorColumn_ = 1;
  }
  // A line feed at the region's bottom, or a reverse index at its top, scrolls it; the cursor
  // stays where it is.
  if (shift.up) {
    out.append(static_cast<std::size_t>(count), '\n');
  } else {
    for (int k = 0; k < count; ++k) out += "\x1bM";
  }
  // The band's rows move as the terminal's did; the freed ones are blank in the pen's colours.
  const int height = shift.bottom - shift.top + 1;
  const int moved = std::min(count, height);
  const auto rotateRows = [&](auto& rows) {
    const auto first = rows.begin() + (shift.top - 1);
    const auto end = rows.begin() + shift.bottom;
    std::rotate(first, shift.up ? first + moved : end - moved, end);
  };
  rotateRows(shown_.cells);
  rotateRows(shown_.known);
  if (backColourErase_) freed = TerminalCell{Cell{' ', *pen_}, true};
  for (int r = freedTop; r <= freedBottom; ++r) fillShownRow(r, freed);
}

}  // namespace brugnafo
