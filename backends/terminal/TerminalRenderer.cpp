// Frame rendering: the cell diff, erased blanks and cursor moves in as few bytes as possible.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/TerminalRenderer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "backends/terminal/TerminalCells.h"
#include "backends/terminal/TerminalPen.h"
#include "platform/Cp437.h"

namespace brugnafo {
namespace {

using namespace terminal_cells;

constexpr int kLongestGap = 3;  // unchanged cells rewritten instead of a cursor move

int utf8Length(std::uint8_t glyph) {
  std::string s;
  appendUtf8Glyph(s, glyph);
  return static_cast<int>(s.size());
}

// Rough costs in bytes, to choose between the two ways of drawing a frame before drawing it:
// erasing the whole screen, and erasing the blanks of a row that still shows something else.
constexpr int kEraseScreenBytes = 7;
constexpr int kEraseInRowBytes = 6;

}  // namespace

// Whether erasing the screen and drawing every glyph afresh is likely shorter than the changes:
// it writes every glyph of the screen, the changes only those that differ but must also erase
// what the old screen leaves in each row, as on a change of screen. Decided from counts alone,
// so a frame is rendered once; a band shift is always replayed, moving most of the screen for
// a few bytes.
bool TerminalRenderer::afreshIsShorter(const ScreenModel& screen,
                                       std::span<const RowShift> shifts) const {
  if (!backColourErase_ || !shifts.empty()) return false;
  int afresh = kEraseScreenBytes;
  int changes = 0;
  for (int r = 1; r <= ScreenModel::Rows; ++r) {
    const bool same = rowShowsExactly(screen, r, r);
    bool leftBehind = false;
    for (int c = 1; c <= ScreenModel::Columns; ++c) {
      const Cell& want = screen.at(r, c);
      const bool blank = isBlank(want.glyph);
      if (!blank) ++afresh;
      if (same || looksSame(shownAt(r, c), want)) continue;
      if (blank) {
        leftBehind = true;
      } else {
        ++changes;
      }
    }
    if (leftBehind) changes += kEraseInRowBytes;
  }
  return afresh < changes;
}

std::string TerminalRenderer::render(const ScreenModel& screen, std::span<const RowShift> shifts) {
  if (!drawn_ || afreshIsShorter(screen, shifts)) return renderFromErased(screen);
  return renderChanges(screen, shifts);
}

std::string TerminalRenderer::renderChanges(const ScreenModel& screen,
                                            std::span<const RowShift> shifts) {
  std::string out;
  replayShifts(screen, shifts, out);
  drawDifferences(screen, out);
  return out;
}

std::string TerminalRenderer::renderFromErased(const ScreenModel& screen) {
  std::string out;
  eraseAll(screen, out);
  drawDifferences(screen, out);
  return out;
}

// Erases the terminal. With bce it is erased in the background most blanks have, so only the
// other cells remain to draw; without, its cells are in colours of its own and all unknown.
void TerminalRenderer::eraseAll(const ScreenModel& screen, std::string& out) {
  if (!drawn_ || regionSet()) out += "\x1b[r";
  regionTop_ = regionBottom_ = 0;
  if (!drawn_) pen_.reset();
  TerminalCell erased{};
  if (backColourErase_) {
    const int background = commonBlankBackground(screen, 1, ScreenModel::Rows);
    setBackground(background, textAttrOn(screen, 1, ScreenModel::Rows, background), out);
    erased = TerminalCell{Cell{' ', *pen_}, true};
  } else {
    out += "\x1b[0m";
    pen_.reset();
  }
  out += "\x1b[H\x1b[2J";
  for (int row = 1; row <= ScreenModel::Rows; ++row) fillShownRow(row, erased);
  cursorRow_ = 1;
  cursorColumn_ = 1;
  drawn_ = true;
}

void TerminalRenderer::drawDifferences(const ScreenModel& screen, std::string& out) {
  for (int row = 1; row <= ScreenModel::Rows; ++row) drawRow(screen, row, out);
}

// Whether every cell of the terminal's row `shownRow` is known and holds just the cell of the
// screen's `row`: most rows of most frames, told apart without a look at each cell.
bool TerminalRenderer::rowShowsExactly(const ScreenModel& screen, int row, int shownRow) const {
  const auto& known = shown_.known[shownRow - 1];
  const auto& cells = shown_.cells[shownRow - 1];
  return std::find(known.begin(), known.end(), false) == known.end() &&
         std::memcmp(cells.data(), &screen.at(row, 1), sizeof cells) == 0;
}

void TerminalRenderer::drawRow(const ScreenModel& screen, int row, std::string& out) {
  if (rowShowsExactly(screen, row, row)) return;
  int column = 1;
  while (column <= ScreenModel::Columns) {
    const Cell& want = screen.at(row, column);
    if (looksSame(shownAt(row, column), want)) {
      // A blank that shows the same background stands for the screen's blank from now on, so
      // that the row can next time be found the same in one go.
      shown_.cells[row - 1][column - 1] = want;
      ++column;
    } else if (isBlank(want.glyph)) {
      column = drawBlanks(screen, row, column, out);
    } else {
      writeCell(screen, row, column, out);
      ++column;
    }
  }
}

// Draws the run of blanks on one background that starts at `column` up to its last cell that
// differs, in the fewest bytes: spaces, erase-characters, or erase to the end of the line.
// Returns the column after the cells drawn.
int TerminalRenderer::drawBlanks(const ScreenModel& screen, int row, int column, std::string& out) {
  const int background = attrBackground(screen.at(row, column).attr);
  const auto sameBlank = [&](int c) {
    const Cell& cell = screen.at(row, c);
    return isBlank(cell.glyph) && attrBackground(cell.attr) == background;
  };
  int runEnd = column;
  while (runEnd < ScreenModel::Columns && sameBlank(runEnd + 1)) ++runEnd;
  int last = runEnd;
  while (last > column && looksSame(shownAt(row, last), screen.at(row, last))) --last;
  const int count = last - column + 1;

  // The pen for the blanks: the colours of the next glyph to draw on the same background.
  std::optional<std::uint8_t> next;
  for (int c = last + 1; c <= ScreenModel::Columns; ++c) {
    const Cell& cell = screen.at(row, c);
    if (!isBlank(cell.glyph) && !looksSame(shownAt(row, c), cell)) {
      if (attrBackground(cell.attr) == background) next = cell.attr;
      break;
    }
  }
  moveTo(screen, row, column, out);
  setBackground(background, next, out);

  // Spaces leave the cursor after the run, where the next change often is; an erase leaves it
  // at the run's start, so it costs a move on when something right after the run differs.
  const bool changeFollows =
      last < ScreenModel::Columns && !looksSame(shownAt(row, last + 1), screen.at(row, last + 1));
  enum class Way { Spaces, EraseCharacters, EraseLine } way = Way::Spaces;
  std::size_t cost = static_cast<std::size_t>(count);
  const std::size_t eraseCost =
      csi(count, 'X').size() + (changeFollows ? csi(count, 'C').size() : 0);
  if (backColourErase_ && eraseCharacters_ && eraseCost < cost) {
    way = Way::EraseCharacters;
    cost = eraseCost;
  }
  if (backColourErase_ && runEnd == ScreenModel::Columns && 3 <= cost) way = Way::EraseLine;

  switch (way) {
    case Way::Spaces:
      out.append(static_cast<std::size_t>(count), ' ');
      if (last < ScreenModel::Columns) {
        cursorColumn_ = last + 1;
      } else {
        cursorRow_ = 0;  // terminals differ in where the cursor waits after the last column
      }
      break;
    case Way::EraseCharacters:
      out += csi(count, 'X');
      break;
    case Way::EraseLine:
      out += "\x1b[K";
      last = ScreenModel::Columns;
      break;
  }
  for (int c = column; c <= last; ++c) setShown(row, c, screen.at(row, c));
  return last + 1;
}

void TerminalRenderer::writeCell(const ScreenModel& screen, int row, int column, std::string& out) {
  const Cell cell = screen.at(row, column);
  moveTo(screen, row, column, out);
  setPen(cell.attr, out);
  appendUtf8Glyph(out, cell.glyph);
  setShown(row, column, cell);
  if (column < ScreenModel::Columns) {
    cursorColumn_ = column + 1;
  } else {
    cursorRow_ = 0;  // terminals differ in where the cursor waits after the last column
  }
}

void TerminalRenderer::moveTo(const ScreenModel& screen, int row, int column, std::string& out) {
  const bool known = cursorRow_ != 0;
  if (known && cursorRow_ == row && cursorColumn_ == column) return;
  if (known && cursorRow_ == row && rewriteGap(screen, row, column, out)) return;

  std::string best = cursorPosition(row, column);
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (known) {
    if (row == cursorRow_ && column > cursorColumn_) consider(csi(column - cursorColumn_, 'C'));
    if (row == cursorRow_ && column < cursorColumn_) consider(csi(cursorColumn_ - column, 'D'));
    if (row == cursorRow_) consider("\r" + (column > 1 ? csi(column - 1, 'C') : ""));
    // Vertical moves relative to the cursor stop at, or scroll, the margins of a scroll region,
    // so while one is set only absolute moves go up or down.
    if (!regionSet()) {
      if (row > cursorRow_ && column == 1) {
        // Line feeds stay inside the screen: the terminal has 25 rows or more.
        consider("\r" + std::string(static_cast<std::size_t>(row - cursorRow_), '\n'));
      }
      if (column == cursorColumn_ && row > cursorRow_) consider(csi(row - cursorRow_, 'B'));
      if (column == cursorColumn_ && row < cursorRow_) consider(csi(cursorRow_ - row, 'A'));
    }
  }
  out += best;
  cursorRow_ = row;
  cursorColumn_ = column;
}

// Moves right over a few unchanged cells by writing them again, when that is shorter.
bool TerminalRenderer::rewriteGap(const ScreenModel& screen, int row, int column,
                                  std::string& out) {
  const int gap = column - cursorColumn_;
  if (gap <= 0 || gap > kLongestGap || !pen_) return false;
  int bytes = 0;
  for (int c = cursorColumn_; c < column; ++c) {
    const TerminalCell s = shownAt(row, c);
    if (!looksSame(s, screen.at(row, c))) return false;
    // A blank shows only its background, so any pen with that background redraws it.
    const bool same = isBlank(s.cell.glyph) ? attrBackground(s.cell.attr) == attrBackground(*pen_)
                                            : s.cell.attr == *pen_;
    if (!same) return false;
    bytes += utf8Length(s.cell.glyph);
  }
  if (bytes > static_cast<int>(csi(gap, 'C').size())) return false;
  for (int c = cursorColumn_; c < column; ++c) {
    const Cell& cell = screen.at(row, c);
    appendUtf8Glyph(out, cell.glyph);
    setShown(row, c, cell);
  }
  cursorColumn_ = column;
  return true;
}

// Makes the pen's background `background` for drawing blanks, whose foreground does not show:
// `preferred` when it has that background, else the pen with only its background changed.
void TerminalRenderer::setBackground(int background, std::optional<std::uint8_t> preferred,
                                     std::string& out) {
  if (pen_ && attrBackground(*pen_) == background) return;
  if (preferred && attrBackground(*preferred) == background) {
    setPen(*preferred, out);
    return;
  }
  const std::uint8_t base = pen_.value_or(makeAttr(7, 0, false));
  setPen(static_cast<std::uint8_t>((base & 0x8F) | ((background & 7) << 4)), out);
}

void TerminalRenderer::setPen(std::uint8_t attr, std::string& out) {
  appendPenChange(mode_, pen_, attr, out);
  pen_ = attr;
}

}  // namespace brugnafo
