// Bytes of the renderer's frame for a one-line Down onto a row whose colour changes on every
// cell, beside the leanest frame for that change, for bench/bench.py.
// SPDX-License-Identifier: GPL-2.0-or-later
//
//   frame_bytes    prints "colour_down <renderer bytes> <leanest bytes>"
#include <cstdio>
#include <string>
#include <vector>

#include "backends/terminal/TerminalRenderer.h"
#include "platform/Cp437.h"
#include "platform/ScreenModel.h"

namespace brugnafo {
namespace {

constexpr std::uint8_t kText = makeAttr(7, 0, false);

// The viewer's page, its band rows holding text whose colour changes on every cell: a glyph in
// one colour, then a blank whose (unseen) foreground is another, and so on.
void fillBandRow(ScreenModel& screen, int row, int line) {
  for (int column = 1; column <= ScreenModel::Columns; ++column) {
    const bool glyph = column % 2 == 1 && column < 40;
    const int foreground = (column + line) % 15 + 1;
    screen.at(row, column) =
        glyph ? Cell{static_cast<std::uint8_t>('a' + (column + line) % 26), kText}
              : Cell{' ', makeAttr(foreground, 0, false)};
  }
}

// The leanest frame for the change, written out by hand: the scrolling region is already set
// and the cursor rests on its bottom row after the previous Down, so a line feed scrolls the
// band, and with back-colour erase the freed row comes in blank on the pen's black; a carriage
// return, then the new row's glyphs with the single blanks between them (blanks show only
// their background, so their foregrounds need no colour change). Nothing else differs.
std::string leanestFrame(const ScreenModel& screen) {
  std::string out = "\n\r";
  for (int column = 1; column < 40; ++column) appendUtf8Glyph(out, screen.at(20, column).glyph);
  return out;
}

int run() {
  ScreenModel screen;
  screen.fill(Cell{' ', kText});
  for (int row = 2; row <= 20; ++row) fillBandRow(screen, row, row);
  TerminalRenderer renderer(ColourMode::Ansi16, true, true);
  std::vector<RowShift> shifts;
  renderer.render(screen, shifts);
  // A first Down sets the scrolling region, which the next ones find in place.
  screen.shiftRows(2, 20, true, Cell{' ', 0});
  fillBandRow(screen, 20, 21);
  const RowShift down[] = {{2, 20, true}};
  renderer.render(screen, down);
  screen.shiftRows(2, 20, true, Cell{' ', 0});
  fillBandRow(screen, 20, 22);
  const std::string frame = renderer.render(screen, down);
  std::printf("colour_down %zu %zu\n", frame.size(), leanestFrame(screen).size());
  return 0;
}

}  // namespace
}  // namespace brugnafo

int main() {
  return brugnafo::run();
}
