// What the terminal renderer's parts share: cells as the terminal shows them, and short sequences.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ScreenModel.h"

namespace brugnafo {

// What the renderer knows of one cell of the terminal.
struct TerminalCell {
  Cell cell;
  bool known = false;
};

namespace terminal_cells {

// About the bytes of a shift's replay and of a cursor move, to weigh a replay against a rewrite.
inline constexpr int kScrollCost = 20;
inline constexpr int kMoveCost = 6;

inline bool isBlank(std::uint8_t glyph) {
  return glyph == ' ' || glyph == 0;  // NUL shows as a blank too
}

// Whether the terminal's cell already shows what `want` shows.
inline bool looksSame(const TerminalCell& shown, const Cell& want) {
  if (!shown.known) return false;
  if (isBlank(want.glyph)) {
    return isBlank(shown.cell.glyph) &&
           attrBackground(shown.cell.attr) == attrBackground(want.attr);
  }
  return shown.cell == want;
}

// CSI with one parameter, left out when it is 1 (the default).
inline std::string csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s.push_back(final);
  return s;
}

inline std::string cursorPosition(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1 || column != 1) s += std::to_string(row);
  if (column != 1) {
    s.push_back(';');
    s += std::to_string(column);
  }
  s.push_back('H');
  return s;
}

// The background most blank cells of rows top..bottom have (0 when there are none).
inline int commonBlankBackground(const ScreenModel& screen, int top, int bottom) {
  std::array<int, 8> counts{};
  for (int r = top; r <= bottom; ++r) {
    for (int c = 1; c <= ScreenModel::Columns; ++c) {
      const Cell& cell = screen.at(r, c);
      if (isBlank(cell.glyph)) ++counts[attrBackground(cell.attr)];
    }
  }
  return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// The colours of the first non-blank cell on `background` in rows top..bottom: a pen for erasing
// there that the glyphs drawn next can use as it is.
inline std::optional<std::uint8_t> textAttrOn(const ScreenModel& screen, int top, int bottom,
                                              int background) {
  for (int r = top; r <= bottom; ++r) {
    for (int c = 1; c <= ScreenModel::Columns; ++c) {
      const Cell& cell = screen.at(r, c);
      if (!isBlank(cell.glyph) && attrBackground(cell.attr) == background) return cell.attr;
    }
  }
  return std::nullopt;
}

}  // namespace terminal_cells
}  // namespace brugnafo
