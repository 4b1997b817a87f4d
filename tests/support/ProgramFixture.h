// Builds a whole reader over the headless host in a scratch directory, for whole-screen tests.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/Console.h"
#include "platform/FileStore.h"
#include "state/ProgramState.h"
#include "tests/support/HeadlessHost.h"
#include "tests/support/ScratchDirectory.h"

namespace brugnafo::testing {

// CP437 text of the given UTF-8 lines, each ended with CR LF.
std::string dosText(std::initializer_list<std::string> utf8Lines);

struct ReaderFixture {
  explicit ReaderFixture(const Edition& edition);

  ScratchDirectory disk;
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

}  // namespace brugnafo::testing
