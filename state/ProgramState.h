// The program-wide state: contents table, colour slots, line table and the current file.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Console.h"
#include "platform/FileStore.h"
#include "platform/ScreenPlace.h"
#include "state/Edition.h"
#include "state/LineTable.h"
#include "state/TextPrinting.h"

namespace brugnafo {

// Titles and file names of entries 1 to 23, held as two tables indexed 0 to 23; index 0 unused.
struct ContentsTable {
  std::array<std::string, 24> titles;
  std::array<std::string, 24> fileNames;
};

using ColourSlots = std::array<float, 21>;

struct ProgramState {
  ProgramState(const Edition& edition, Console& console, FileStore& files,
               TextPrinting* printing = nullptr)
      : edition(edition), console(console), files(files), printing(printing) {}

  const Edition& edition;
  Console& console;
  FileStore& files;
  TextPrinting* printing;  // null in an edition without printing

  ContentsTable contents;
  ColourSlots colourSlots{};
  LineTable lineTable;  // lineCount is lineTable.lineCount()
  std::string currentFile;
  ScreenPlace place;
};

}  // namespace brugnafo
