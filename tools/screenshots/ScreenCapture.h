// Runs the reader headless on a copy of a disk with scripted keys and takes the screen it waits on.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ScreenModel.h"
#include "state/Edition.h"

namespace brugnafo::screenshots {

enum class Scene {
  Title,              // the title screen, before any key
  Viewer,             // the text of entry A after three lines down
  Menu,               // the contents menu after the opening text
  MissingFileNotice,  // entry V chosen with its text taken off the disk
  PrinterPrompt,      // issue8: P on entry A with the printer out of paper
};

// The screen the reader shows in `scene`, run on a scratch copy of the folder `disk` (the
// folder itself is left as it is). Throws std::runtime_error when the program does not reach
// the scene's key wait (it ended, or the edition has no printing for the printer prompt).
ScreenModel captureScene(const Edition& edition, Scene scene, const std::filesystem::path& disk);

struct Shot {
  std::string fileName;  // of the PNG picture
  const Edition* edition;
  Scene scene;
};

// The pictures the README shows, one per screen and edition where the editions differ.
std::vector<Shot> readmeShots();

}  // namespace brugnafo::screenshots
