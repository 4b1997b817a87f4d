// The whole-reader fixture for headless tests, and DOS texts for its disk.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/ProgramFixture.h"

#include "platform/Cp437.h"
#include "shell/Program.h"

namespace brugnafo::testing {

std::string dosText(std::initializer_list<std::string> utf8Lines) {
  std::string out;
  for (const auto& line : utf8Lines) out += toCp437(line) + "\r\n";
  return out;
}

ReaderFixture::ReaderFixture(const Edition& edition)
    : files(std::make_unique<FileStore>(disk.path().string())),
      state(std::make_unique<ProgramState>(edition, console, *files)) {}

int ReaderFixture::run() {
  end.reset();
  try {
    end = runProgram(*state);
  } catch (const ScriptExhausted&) {
    return -1;
  }
  return exitStatusOf(*end);
}

}  // namespace brugnafo::testing
