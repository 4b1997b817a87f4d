// Turns the screen model into the bytes of one terminal frame: band scrolls, changed cells,
// colours.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ScreenModel.h"

namespace brugnafo {

// How the terminal is told colours. DOS colour numbers are not ANSI numbers (DOS 1 is blue,
// ANSI 1 red), so every mode maps them.
enum class ColourMode {
  Ansi8,       // 30-37 and 40-47; bright foregrounds as bold
  Ansi16,      // bright foregrounds as 90-97
  TrueColour,  // the exact VGA palette as 24-bit colour
};

// Keeps its own copy of what the terminal shows and writes only what differs. Output is pure
// ECMA-48 / VT100: cursor moves, SGR, the scrolling region, and every CP437 glyph as UTF-8, so
// no byte of a cell ever reaches the terminal as a control code. The screen sits at the
// terminal's top-left; the terminal is assumed to have at least 25 rows and 80 columns.
class TerminalRenderer {
 public:
  explicit TerminalRenderer(ColourMode mode) : mode_(mode) {}

  // The bytes that bring the terminal from what it shows to `screen`: the screen's pending row
  // shifts replayed with the terminal's scrolling region where that saves output, then the
  // cells that differ. The first frame, and the first after forget(), clears the terminal and
  // writes every cell. The caller writes the bytes and clears the screen's pending shifts.
  std::string render(const ScreenModel& screen);

  // Forgets what the terminal shows (after a resize, a stop, or someone else's output).
  void forget() noexcept { drawn_ = false; }

  ColourMode colourMode() const noexcept { return mode_; }

 private:
  struct ShownCell {
    Cell cell;
    bool known = false;
  };
  using Shown = std::array<std::array<ShownCell, ScreenModel::Columns>, ScreenModel::Rows>;

  void startOver(std::string& out);
  void replayShifts(const ScreenModel& screen, std::string& out);
  void replayShift(const RowShift& shift, int count, const ScreenModel& screen, std::string& out);
  void writeCell(const ScreenModel& screen, int row, int column, std::string& out);
  void moveTo(const ScreenModel& screen, int row, int column, std::string& out);
  bool rewriteGap(const ScreenModel& screen, int row, int column, std::string& out);
  void setPen(std::uint8_t attr, std::string& out);

  ColourMode mode_;
  bool drawn_ = false;
  Shown shown_{};
  bool regionSet_ = false;  // a scroll region is set for the frame being written
  int cursorRow_ = 0;       // 0: unknown (also while the terminal waits to wrap after column 80)
  int cursorColumn_ = 0;
  std::optional<std::uint8_t> pen_;  // the attribute the terminal draws with; empty: unknown
};

}  // namespace brugnafo
