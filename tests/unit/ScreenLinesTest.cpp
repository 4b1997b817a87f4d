// The restore lines kept frame by frame are the lines made afresh from the same screen.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "backends/terminal/ScreenLines.h"

namespace brugnafo {
namespace {

// Frames of random edits and band shifts, in each colour mode and at a narrow width too: after
// every frame, the kept lines are byte for byte the lines made from the screen alone.
TEST(ScreenLinesTest, KeptLinesEqualFreshLinesAfterEditsAndShifts) {
  for (ColourMode mode : {ColourMode::Ansi8, ColourMode::Ansi16, ColourMode::TrueColour}) {
    for (int width : {80, 33}) {
      std::mt19937 random(7);
      ScreenModel screen;
      screen.fill(Cell{' ', 0x07});
      ScreenLines kept(mode);
      for (int frame = 0; frame < 200; ++frame) {
        std::vector<RowShift> shifts;
        const int count = static_cast<int>(random() % 4);
        for (int k = 0; k < count; ++k) {
          const RowShift shift =
              random() % 3 == 0 ? RowShift{1, 24, true} : RowShift{2, 20, random() % 2 == 0};
          screen.shiftRows(shift.top, shift.bottom, shift.up, Cell{' ', 0});
          shifts.push_back(shift);
        }
        for (int k = static_cast<int>(random() % 40); k > 0; --k) {
          const int glyphs[] = {' ', 0, 255, 'a', 0xC4, static_cast<int>(random() % 256)};
          screen.at(1 + static_cast<int>(random() % 25), 1 + static_cast<int>(random() % 80)) =
              Cell{static_cast<std::uint8_t>(glyphs[random() % 6]),
                   static_cast<std::uint8_t>(random() % 3 == 0 ? 0x17 : random() % 256)};
        }
        kept.update(screen, shifts, width);
        const int rows = 1 + static_cast<int>(random() % 25);
        std::string lines;
        kept.appendTo(rows, lines);
        ASSERT_EQ(lines, screenLines(screen, rows, width, mode, true))
            << "frame " << frame << ", width " << width;
      }
    }
  }
}

TEST(ScreenLinesTest, ALineEndsAtItsLastCellThatShowsAnything) {
  ScreenModel screen;
  screen.fill(Cell{' ', 0x07});
  screen.at(1, 3) = Cell{'x', 0x07};
  screen.at(2, 5) = Cell{' ', 0x10};  // a blue blank shows
  screen.at(3, 2) = Cell{255, 0x07};  // as blank as a space
  EXPECT_EQ(screenLines(screen, 4, 80, ColourMode::Ansi16, false), "  x\r\n    \x20\r\n\r\n\r\n");
  EXPECT_EQ(screenLines(screen, 1, 80, ColourMode::Ansi16, true), "\x1b[0;37;40m  x\x1b[0m\r\n");
  EXPECT_EQ(screenLines(screen, 1, 2, ColourMode::Ansi16, true), "\r\n") << "cut at the width";
}

}  // namespace
}  // namespace brugnafo
