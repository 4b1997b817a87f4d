// Where the program says it is after a run of keys: the screen, the contents entry of the text
// and the viewer's top line, which the browser's host hands its page.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editions/Editions.h"
#include "platform/KeyText.h"
#include "platform/ScreenPlace.h"
#include "shell/ColourSettings.h"
#include "tests/support/ProgramFixture.h"

namespace brugnafo {
namespace {

using Screen = ScreenPlace::Screen;
using testing::dosText;
using testing::ReaderFixture;

// Plays a list of keys into a fresh reader for each case and compares the place recorded in the
// program's state once the keys run out. The script stops with the program still waiting, which is
// why the run is expected to return -1 and the place describes the screen then shown.
const KeyText kDown = extendedKey(ScanCode::Down);
const KeyText kUp = extendedKey(ScanCode::Up);
const KeyText kHome = extendedKey(ScanCode::Home);
const KeyText kEnd = extendedKey(ScanCode::End);

std::string numberedLines(int count) {
  std::string text;
  for (int line = 1; line <= count; ++line) text += "riga " + std::to_string(line) + "\r\n";
  return text;
}

struct PlaceCase {
  const char* what;
  std::vector<KeyText> keys;
  Screen screen;
  // 0 before any text is opened, 1 to 22 for the letters A to V, and 23 for the opening text.
  int entry;
  std::int64_t topLine;  // checked in the viewer only
  bool failingColours = false;
};

TEST(ScreenPlaceTest, FollowsTheScreensTheTextAndTheViewersTopLine) {
  const std::vector<PlaceCase> cases = {
      {"the title", {}, Screen::Title, 0, 1},
      {"the opening text", {" "}, Screen::Viewer, 23, 1},
      {"two lines down", {" ", kDown, kDown}, Screen::Viewer, 23, 3},
      {"and one up", {" ", kDown, kDown, kUp}, Screen::Viewer, 23, 2},
      {"Home", {" ", kDown, kDown, kHome}, Screen::Viewer, 23, 1},
      {"Up at the top", {" ", kUp}, Screen::Viewer, 23, 1},
      {"the menu", {" ", kEnd}, Screen::Menu, 23, 1},
      {"text B", {" ", kEnd, "b", kDown}, Screen::Viewer, 2, 2},
      {"text V, the last", {" ", kEnd, "V"}, Screen::Viewer, 22, 1},
      {"a text not on the disk", {" ", kEnd, "c"}, Screen::Notice, 3, 1},
      {"the menu after it", {" ", kEnd, "c", " "}, Screen::Menu, 3, 1},
      {"the error report", {}, Screen::Report, 0, 1, true},
  };
  const Edition& edition = issue8Edition();
  for (const PlaceCase& c : cases) {
    ReaderFixture reader{edition};
    // Only the opening text, B and V are written, so "c" leads to the notice.
    reader.disk.write("00", numberedLines(40));
    reader.disk.write(edition.contents[1].fileName, numberedLines(30));
    reader.disk.write(edition.contents[21].fileName, numberedLines(5));
    // This setting makes start-up fail before the title, so the report appears with no key played
    // and no entry set.
    if (c.failingColours) reader.disk.write(kColourSettingsFile, "99\r\n");
    double at = 1;
    for (const KeyText& key : c.keys) reader.host.type(key, at++);
    EXPECT_EQ(reader.run(), -1) << c.what;
    const ScreenPlace& place = reader.state->place;
    EXPECT_EQ(place.screen, c.screen) << c.what;
    EXPECT_EQ(place.entry, c.entry) << c.what;
    // Other screens may keep the top line of an earlier text, so it is compared in the viewer
    // only.
    if (c.screen == Screen::Viewer) {
      EXPECT_EQ(place.topLine, c.topLine) << c.what;
    }
  }
}

}  // namespace
}  // namespace brugnafo
