// A whole reader over the headless host and a disk of its own, for the tests and the tools.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "backends/disk/DiskFiles.h"
#include "backends/headless/HeadlessHost.h"
#include "platform/Console.h"
#include "platform/Disk.h"
#include "platform/FileStore.h"
#include "platform/ProgramEnd.h"
#include "state/Edition.h"
#include "state/ProgramState.h"

namespace brugnafo {

// The reader's state over `disk`, run by keys typed into `host` at virtual times.
struct HeadlessReader {
  HeadlessReader(const Edition& edition, std::unique_ptr<Disk> disk);

  HeadlessHost host;
  RecordingSound sound{host};
  Console console{host, sound};
  std::unique_ptr<FileStore> files;
  std::unique_ptr<ProgramState> state;

  // Runs the program until it ends (its exit status; how it ended in `end`) or the script runs
  // out (-1).
  int run();
  std::optional<RunEnd> end;
  const ScreenModel& screen() const { return console.screen(); }
};

// The regular files of the folder `folder` (not its sub-folders), read whole, in the folder's
// order: a disk held in memory, so that nothing a run does reaches the folder.
DiskFiles folderFiles(const std::filesystem::path& folder);

}  // namespace brugnafo
