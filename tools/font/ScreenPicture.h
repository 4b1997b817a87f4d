// The 80x25 screen model drawn as an RGB picture: one 8x16 glyph per cell in VGA colours.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backends/palette/VgaPalette.h"
#include "platform/ScreenModel.h"
#include "tools/font/ConsoleFont.h"

namespace brugnafo::screenshots {

class Picture {
 public:
  Picture(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  const Rgb& at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

 private:
  int width_;
  int height_;
  std::vector<Rgb> pixels_;
};

inline constexpr int kPictureWidth = ScreenModel::Columns * kGlyphWidth;  // 640
inline constexpr int kPictureHeight = ScreenModel::Rows * kGlyphHeight;   // 400

// Each cell's glyph in its foreground on its background. Blinking cells are drawn in their
// plain colours, as a still picture of the lit phase.
Picture drawScreen(const ScreenModel& screen, const ConsoleFont& font);

// The picture as a PNG file's bytes (8-bit RGB, not interlaced).
std::string encodePng(const Picture& picture);

}  // namespace brugnafo::screenshots
