// The give-back bytes made from a scene: the screen's rows as lines, each up to its last cell
// that shows anything, in their colours; the alternate screen left from home; the signal path's.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "backends/terminal/RestoreComposer.h"

namespace brugnafo {
namespace {

TerminalCapabilities altScreenTerminal() {
  TerminalCapabilities capabilities;
  capabilities.colourMode = ColourMode::Ansi16;
  capabilities.enterAltScreen = "E";
  capabilities.leaveAltScreen = "L";
  capabilities.showCursor = "S";
  return capabilities;
}

RestoreScene sceneWithTwoRows() {
  RestoreScene scene;
  scene.screen.fill(Cell{' ', 0x07});
  scene.screen.at(1, 3) = Cell{'x', 0x07};
  scene.screen.at(2, 5) = Cell{' ', 0x10};  // a blue blank shows
  scene.screen.at(3, 2) = Cell{255, 0x07};  // as blank as a space
  scene.regionMayBeSet = false;
  return scene;
}

TEST(RestoreComposerTest, RowsAreLinesUpToTheirLastCellThatShowsAnything) {
  const RestoreComposer composer(altScreenTerminal());
  RestoreScene scene = sceneWithTwoRows();
  const std::string head = "\x1b[0m\x1b[HL";
  EXPECT_EQ(composer.composeFor(scene, 1),
            head + "\x1b[0;37;40m  x\x1b[0m\r\n\x1b[0;37;40m    \x1b[0;30;44m \x1b[0m\r\nS");
  EXPECT_EQ(composer.composeFor(scene, 4), head + "\x1b[0;37;40m  x\x1b[0m\r\n" +
                                               "\x1b[0;37;40m    \x1b[0;30;44m \x1b[0m\r\n\r\nS")
      << "down to the console's row";
  scene.width = 2;
  EXPECT_EQ(composer.composeFor(scene, 1), head + "\r\n\r\nS") << "cut at the width";
  scene.regionMayBeSet = true;
  EXPECT_EQ(composer.composeFor(scene, 1), "\x1b[r" + head + "\r\n\r\nS");
}

TEST(RestoreComposerTest, TheSignalPathHasTheLastSceneOrOnlyTheReset) {
  RestoreComposer composer(altScreenTerminal());
  std::array<char, RestoreComposer::kMaxBytes> buffer{};
  EXPECT_EQ(std::string(buffer.data(), composer.compose(buffer.data(), buffer.size())), "\x1b[0mS");
  EXPECT_EQ(std::string(buffer.data(), composer.composeStop(buffer.data(), buffer.size())),
            "\x1b[r\x1b[0mLS");
  const RestoreScene scene = sceneWithTwoRows();
  composer.setScene(scene);
  EXPECT_EQ(std::string(buffer.data(), composer.compose(buffer.data(), buffer.size())),
            composer.composeFor(scene, 1));
  // Too small a buffer for the colours: the same lines without them; for nothing, nothing.
  EXPECT_EQ(std::string(buffer.data(), composer.compose(buffer.data(), 30)),
            "\x1b[0m\x1b[HL  x\r\n     \r\nS");
  EXPECT_EQ(composer.compose(buffer.data(), 4), 0u);
}

}  // namespace
}  // namespace brugnafo
