// Drawing screen cells with the console font and the VGA palette.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/font/ScreenPicture.h"

#include <array>

namespace brugnafo::screenshots {
namespace {

// Turns the 1-based text screen into pixels: drawScreen sizes the picture and visits each cell
// once, and drawCell fills that cell's own 8x16 block, so every pixel gets either the foreground
// or the background. The cell at row 2, column 3 starts at x 16, y 16.
void drawCell(Picture& picture, int row, int column, const Cell& cell, const ConsoleFont& font) {
  const Rgb foreground = vgaColour(attrForeground(cell.attr));
  const Rgb background = vgaColour(attrBackground(cell.attr));
  const GlyphBitmap& glyph = font.glyph(cell.glyph);
  const int left = (column - 1) * kGlyphWidth;
  const int top = (row - 1) * kGlyphHeight;
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      // The top bit is the leftmost pixel: x 0 shifts by 7, x 7 by 0.
      const bool lit = (glyph[y] >> (kGlyphWidth - 1 - x)) & 1;
      picture.at(left + x, top + y) = lit ? foreground : background;
    }
  }
}

}  // namespace

Picture drawScreen(const ScreenModel& screen, const ConsoleFont& font) {
  Picture picture(kPictureWidth, kPictureHeight);
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      drawCell(picture, row, column, screen.at(row, column), font);
    }
  }
  return picture;
}

}  // namespace brugnafo::screenshots
