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

#include "platform/ScreenModel.h"

namespace brugnafo {

// How the terminal is told colours. DOS colour numbers are not ANSI numbers (DOS 1 is blue,
// ANSI 1 red), so every mode maps them.
enum class ColourMode {
  Ansi8,       // 30-37 and 40-47; bright foregrounds as bold
  Ansi16,      // bright foregrounds as 90-97
  TrueColour,  // the exact VGA palette as 24-bit colour
};

// What the renderer knows of one cell of the terminal.
struct TerminalCell {
  Cell cell;
  bool known = false;
};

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

  // Rows 1 to `rows` of `screen` as lines of text for the terminal's normal screen, where the
  // program's last screen is left at its end: each row up to its last cell that shows anything
  // (a glyph, or a background other than black) and at most `width` cells, in its colours when
  // `colours` is set; then the colours reset and a line end.
  std::string linesOf(const ScreenModel& screen, int rows, int width, bool colours) const;

  // Forgets what the terminal shows (after a resize, a stop, or someone else's output).
  void forget() noexcept { drawn_ = false; }

 private:
  using Shown = std::array<std::array<TerminalCell, ScreenModel::Columns>, ScreenModel::Rows>;

  std::string renderChanges(const ScreenModel& screen, std::span<const RowShift> shifts);
  std::string renderFromErased(const ScreenModel& screen);
  void eraseAll(const ScreenModel& screen, std::string& out);
  void drawDifferences(const ScreenModel& screen, std::string& out);
  void drawRow(const ScreenModel& screen, int row, std::string& out);
  int drawBlanks(const ScreenModel& screen, int row, int column, std::string& out);
  void replayShifts(const ScreenModel& screen, std::span<const RowShift> shifts, std::string& out);
  void replayShift(const RowShift& shift, int count, const ScreenModel& screen, std::string& out);
  void writeCell(const ScreenModel& screen, int row, int column, std::string& out);
  void moveTo(const ScreenModel& screen, int row, int column, std::string& out);
  bool rewriteGap(const ScreenModel& screen, int row, int column, std::string& out);
  void setPen(std::uint8_t attr, std::string& out);
  void setBackground(int background, std::optional<std::uint8_t> preferred, std::string& out);
  bool regionSet() const noexcept { return regionTop_ != 0; }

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
