// Scratch directories and the whole-reader fixture for headless tests.
#include "tests/support/ProgramFixture.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "platform/Cp437.h"
#include "shell/Program.h"

namespace brugnafo::testing {

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brugnafo-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::string ScratchDirectory::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool ScratchDirectory::exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

std::string dosText(std::initializer_list<std::string> utf8Lines) {
  std::string out;
  for (const auto& line : utf8Lines) out += toCp437(line) + "\r\n";
  return out;
}

ReaderFixture::ReaderFixture(const Edition& edition)
    : files(std::make_unique<FileStore>(disk.path().string())),
      state(std::make_unique<ProgramState>(edition, console, *files)) {}

int ReaderFixture::run() {
  try {
    return runProgram(*state);
  } catch (const ScriptExhausted&) {
    return -1;
  }
}

}  // namespace brugnafo::testing
