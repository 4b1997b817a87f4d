// Builds a whole reader over the headless host in a scratch directory, for whole-screen tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Console.h"
#include "platform/FileStore.h"
#include "state/ProgramState.h"
#include "tests/support/HeadlessHost.h"

namespace brugnafo::testing {

// A fresh empty directory that is removed again with the object.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to the file `name` in the directory.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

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

  // Runs the program until it ends (its exit status) or the script runs out (-1).
  int run();
  const ScreenModel& screen() const { return console.screen(); }
};

}  // namespace brugnafo::testing
