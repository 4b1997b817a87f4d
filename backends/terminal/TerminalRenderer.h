// Turns the screen model into the bytes of one terminal frame: band scrolls, changed cells,
// erased blanks, colours.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backends/terminal/TerminalCells.h"
#include "backends/terminal/TerminalPen.h"
#include "platform/ScreenModel.h"

namespace brugnafo {

// Keeps its own copy of what the terminal shows and writes only what differs. Output is pure
// ECMA-48 / VT100: cursor moves, SGR, erase in display / line / characters, the scrolling
// region, and every CP437 glyph as UTF-8, so no byte of a cell ever reaches the terminal as a
// control code. The screen sits at the terminal's top-left; the terminal is assumed to have at
// least 25 rows and 80 columns.
//
// A blank cell (a space, or the NUL glyph) shows only its background, so blanks are compared,
// and drawn, by background alone. Where the terminal has back-colour erase (terminfo bce),
// erasing paints the current background: runs of blanks become erase-characters or
// erase-to-end-of-line, the band scroll's freed row comes in already blank, and a frame that
// changes most of the screen may begin by erasing it all. Without bce, erased cells take the
// terminal's own default colours, so blanks are written as spaces.
//
// A scrolling region, once set for a band scroll, stays set across frames until another one is
// needed or the terminal is drawn from scratch; whoever hands the terminal back resets it.
class TerminalRenderer {
 public:
  // `backColourErase`: terminfo bce; `eraseCharacters`: the terminal takes ECH (terminfo ech).
  TerminalRenderer(ColourMode mode, bool backColourErase, bool eraseCharacters)
      : mode_(mode), backColourErase_(backColourErase), eraseCharacters_(eraseCharacters) {}

  // The bytes that bring the terminal from what it shows to `screen`, given the row `shifts`
  // made on the screen since the last frame (oldest first): the shifts replayed with the
  // terminal's scrolling region where that saves output, then the cells that differ. The first
  // frame, and the first after forget(), erases the terminal and draws every cell that is not
  // blank in the erased colour.
  std::string render(const ScreenModel& screen, std::span<const RowShift> shifts);

  // Forgets what the terminal shows (after a resize, a stop, or someone else's output).
  void forget() noexcept { drawn_ = false; }

  // Whether the terminal may have a scrolling region set, to be reset when it is handed back.
  bool regionMayBeSet() const noexcept { return !drawn_ || regionTop_ != 0; }

 private:
  // What the terminal shows: each cell, and whether it is known at all, kept apart so that a
  // row can be compared with the screen's in one go. A blank is kept as the screen's cell it
  // stands for (it shows only its background).
  struct Shown {
    std::array<std::array<Cell, ScreenModel::Columns>, ScreenModel::Rows> cells{};
    std::array<std::array<bool, ScreenModel::Columns>, ScreenModel::Rows> known{};
  };

  TerminalCell shownAt(int row, int column) const {
    return TerminalCell{shown_.cells[row - 1][column - 1], shown_.known[row - 1][column - 1]};
  }
  void setShown(int row, int column, Cell cell) {
    shown_.cells[row - 1][column - 1] = cell;
    shown_.known[row - 1][column - 1] = true;
  }
  void fillShownRow(int row, TerminalCell cell) {
    shown_.cells[row - 1].fill(cell.cell);
    shown_.known[row - 1].fill(cell.known);
  }
  bool rowShowsExactly(const ScreenModel& screen, int row, int shownRow) const;
  bool afreshIsShorter(const ScreenModel& screen, std::span<const RowShift> shifts) const;

  std::string renderChanges(const ScreenModel& screen, std::span<const RowShift> shifts);
  std::string renderFromErased(const ScreenModel& screen);
  void eraseAll(const ScreenModel& screen, std::string& out);
  void drawDifferences(const ScreenModel& screen, std::string& out);
  void drawRow(const ScreenModel& screen, int row, std::string& out);
  int drawBlanks(const ScreenModel& screen, int row, int column, std::string& out);
  void replayShifts(const ScreenModel& screen, std::span<const RowShift> shifts, std::string& out);
  void replayShift(const RowShift& shift, int count, const ScreenModel& screen, std::string& out);
  bool regionSet() const noexcept { return regionTop_ != 0; }
  void writeCell(const ScreenModel& screen, int row, int column, std::string& out);
  void moveTo(const ScreenModel& screen, int row, int column, std::string& out);
  bool rewriteGap(const ScreenModel& screen, int row, int column, std::string& out);
  void setPen(std::uint8_t attr, std::string& out);
  void setBackground(int background, std::optional<std::uint8_t> preferred, std::string& out);

  ColourMode mode_;
  bool backColourErase_;
  bool eraseCharacters_;
  bool drawn_ = false;
  Shown shown_{};
  int regionTop_ = 0;  // the scrolling region the terminal has; 0: none (the whole screen)
  int regionBottom_ = 0;
  int cursorRow_ = 0;  // 0: unknown (also while the terminal waits to wrap after column 80)
  int cursorColumn_ = 0;
  std::optional<std::uint8_t> pen_;  // the attribute the terminal draws with; empty: unknown
};

}  // namespace brugnafo
