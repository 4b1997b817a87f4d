// Replays terminal output in libvterm and compares what it shows with the screen model, cell by
// cell.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <vterm.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/Cp437.h"
#include "platform/ScreenModel.h"
#include "tests/support/DosColours.h"

namespace brugnafo::testing {

// An independent 80x25 terminal (libvterm) fed with the back end's bytes.
class EmulatedScreen {
 public:
  EmulatedScreen() : vt_(vterm_new(ScreenModel::Rows, ScreenModel::Columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~EmulatedScreen() { vterm_free(vt_); }
  EmulatedScreen(const EmulatedScreen&) = delete;
  EmulatedScreen& operator=(const EmulatedScreen&) = delete;

  void feed(std::string_view bytes) {
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
  }

  // The first cell whose glyph or colours differ from `model` (true-colour output assumed; a
  // blank's foreground and blink do not show, so only its background counts), as
  // "row R column C: ..." text; nothing when every cell matches.
  std::optional<std::string> firstDifference(const ScreenModel& model) const {
    for (int row = 1; row <= ScreenModel::Rows; ++row) {
      for (int column = 1; column <= ScreenModel::Columns; ++column) {
        if (auto why = cellDifference(model.at(row, column), row, column)) {
          return "row " + std::to_string(row) + " column " + std::to_string(column) + ": " + *why;
        }
      }
    }
    return std::nullopt;
  }

  // The libvterm cell at 1-based `row`, `column`.
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }

  // The VGA colour of DOS colour `dos` as libvterm's RGB, to compare converted cell colours.
  static bool isVga(VTermColor colour, int dos) {
    return VTERM_COLOR_IS_RGB(&colour) &&
           isVgaColour(colour.rgb.red, colour.rgb.green, colour.rgb.blue, dos);
  }

 private:
  std::optional<std::string> cellDifference(const Cell& want, int row, int column) const {
    VTermScreenCell shown = cell(row, column);
    const char32_t glyph = shown.chars[0] == 0 ? U' ' : shown.chars[0];
    const char32_t wanted = want.glyph == 0 ? U' ' : cp437Glyph(want.glyph);
    if (glyph != wanted || shown.chars[1] != 0) {
      return "glyph U+" + hex(glyph) + " where U+" + hex(wanted) + " belongs";
    }
    vterm_screen_convert_color_to_rgb(screen_, &shown.fg);
    vterm_screen_convert_color_to_rgb(screen_, &shown.bg);
    if (!isVga(shown.bg, attrBackground(want.attr))) return "background differs";
    if (wanted == U' ') return std::nullopt;  // a blank shows only its background
    if (!isVga(shown.fg, attrForeground(want.attr))) return "foreground differs";
    if ((shown.attrs.blink != 0) != attrBlink(want.attr)) return "blink differs";
    return std::nullopt;
  }

  static std::string hex(char32_t code) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(code));
    return digits;
  }

  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace brugnafo::testing
