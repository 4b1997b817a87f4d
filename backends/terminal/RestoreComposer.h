// The bytes that give the terminal back, made only when they are needed, in a signal handler too.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "backends/terminal/TerminalSetup.h"
#include "platform/ScreenModel.h"

namespace brugnafo {

// What the terminal shows as the last frame left it: the screen, or the too-small notice.
struct RestoreScene {
  ScreenModel screen;
  int width = ScreenModel::Columns;  // the columns of each row the terminal shows
  bool fits = true;                  // false: the too-small notice shows instead of the screen
  int rowBelowNotice = 1;            // where the shell goes on below the notice
  bool regionMayBeSet = true;        // a scrolling region may be left to reset
};

// Makes the bytes that give the terminal back from a scene: reset the scrolling region and the
// colours, leave the alternate screen with the cursor home first (so a terminal that keeps one
// screen gets the rows on themselves) and write the last screen's rows, down to the last one
// with anything on it and not above the console's row, as lines in their colours (without,
// when they would not fit); without an alternate screen, put the cursor at column 1 below the
// last screen (past row 25 a line end scrolls once). Then the cursor is shown.
//
// Everything but the scene is made once, when the terminal is opened: each attribute's colour
// sequence and each glyph's UTF-8 bytes. Making the bytes allocates nothing and takes no lock,
// so the signal handlers make them at the signal, from the scene the last frame set: no frame
// pays for them.
class RestoreComposer {
 public:
  explicit RestoreComposer(const TerminalCapabilities& capabilities);

  // The scene of the frame just written; the signal path reads whole scenes only.
  void setScene(const RestoreScene& scene) noexcept;
  // The bytes for the scene last set, as an ending signal writes them (the console's row taken
  // as 1), into `out`; their length. Before any scene, only the colours reset and the cursor
  // shown. Async-signal-safe.
  std::size_t compose(char* out, std::size_t capacity) const noexcept;
  // The bytes written when the program is stopped: for an alternate screen leaving it, else the
  // same as compose. Async-signal-safe.
  std::size_t composeStop(char* out, std::size_t capacity) const noexcept;
  // The bytes for `scene` with the console on `cursorRow`, at the program's end.
  std::string composeFor(const RestoreScene& scene, int cursorRow) const;

  static constexpr std::size_t kMaxBytes = 128 * 1024;

 private:
  struct Bytes {
    std::array<char, 64> data{};
    std::uint8_t length = 0;
  };
  class Out;

  std::size_t composeScene(const RestoreScene& scene, int cursorRow, bool colours, char* out,
                           std::size_t capacity) const noexcept;
  std::size_t composeBest(const RestoreScene& scene, int cursorRow, char* out,
                          std::size_t capacity) const noexcept;

  bool altScreen_;
  Bytes leave_;
  Bytes showCursor_;
  std::array<Bytes, 256> pens_;    // each attribute's colours, set in full
  std::array<Bytes, 256> glyphs_;  // each CP437 glyph as UTF-8
  std::array<RestoreScene, 2> scenes_{};
  std::atomic<int> active_{0};
  std::atomic<bool> hasScene_{false};
};

}  // namespace brugnafo
