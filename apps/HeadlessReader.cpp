// A whole reader over the headless host, and a folder's files as a disk held in memory.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/HeadlessReader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "shell/Program.h"

namespace brugnafo {

// Runs the whole program against simulated devices, and can load a folder into memory as disk
// files. The constructor hands the disk to a FileStore and builds the state over that store and
// the console, so the members' order of declaration matters. run() then reduces the program's end
// to an exit status.
HeadlessReader::HeadlessReader(const Edition& edition, std::unique_ptr<Disk> disk)
    : files(std::make_unique<FileStore>(std::move(disk))),
      state(std::make_unique<ProgramState>(edition, console, *files)) {}

int HeadlessReader::run() {
  // Cleared first, so that a run cut short by its script does not leave an earlier run's result in
  // `end`.
  end.reset();
  try {
    end = runProgram(*state);
  } catch (const ScriptExhausted&) {
    return -1;
  }
  return exitStatusOf(*end);
}

DiskFiles folderFiles(const std::filesystem::path& folder) {
  DiskFiles files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + entry.path().string());
    files.push_back({entry.path().filename().string(), std::move(bytes)});
  }
  return files;
}

}  // namespace brugnafo
