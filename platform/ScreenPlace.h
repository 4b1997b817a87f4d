// Which screen the program shows and where its viewer stands, for a host that tells it on.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace brugnafo {

struct ScreenPlace {
  enum class Screen : std::uint8_t { Title, Menu, Viewer, Notice, Report };
  Screen screen = Screen::Title;
  // The contents entry of the text last chosen: 1 to 22 by the letters A to V, 23 the opening
  // text; 0 before the first.
  int entry = 0;
  // The text's line at the top of the viewer's window, from 1.
  std::int64_t topLine = 1;
  friend bool operator==(const ScreenPlace&, const ScreenPlace&) = default;
};

}  // namespace brugnafo
