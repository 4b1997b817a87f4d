// The libraries only some disks or moments need, loaded when they are needed: a folder or an
// image starts without the archive and sound libraries, the first tone brings the sound library
// in, and an archive whose library cannot be loaded is refused with the package's name.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"
#include "tests/e2e/RunWithoutTerminal.h"
#include "tests/support/DiskFixtures.h"

namespace brugnafo::e2e {
namespace {

namespace fs = std::filesystem;
namespace fixtures = brugnafo::testing;

const fs::path kSourceDir(BRUGNAFO_SOURCE_DIR);

// A folder whose libarchive.so.13 and libasound.so.2 are no libraries at all, first in
// LD_LIBRARY_PATH, as when their packages are missing or broken: a reader linked with either
// would end in the dynamic loader before main.
class BrokenLibraries {
 public:
  BrokenLibraries() {
    for (const char* name : {"libarchive.so.13", "libasound.so.2"}) {
      fixtures::writeBytes(dir_.path() / name, "not a library\n");
    }
  }
  std::string setting() const { return "LD_LIBRARY_PATH=" + dir_.path().string(); }
  std::string path() const { return dir_.path().string(); }

 private:
  ScratchDirectory dir_;
};

// Sound on, on ALSA's "null" device, with `more` settings.
TerminalOptions soundOn(std::vector<std::string> more = {}) {
  TerminalOptions options;
  options.environment = std::move(more);
  options.environment.push_back("BRUGNAFO_SOUND=on");
  options.environment.push_back("BRUGNAFO_SOUND_DEVICE=null");
  return options;
}

// The files the process has mapped, from /proc/PID/maps.
std::string mappedFiles(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str();
}

// The sample disk without the file of entry A, whose notice sounds a tone.
fs::path diskWithoutLetterA(const EditionBinary& edition, const fs::path& where) {
  const std::string letterA = std::string(edition.name) == "issue8" ? "UNO1" : "LETTERE";
  fs::create_directories(where);
  for (const auto& [name, bytes] : fixtures::filesOf(kSourceDir / "disks" / edition.name)) {
    if (name != letterA) fixtures::writeBytes(where / name, bytes);
  }
  return where;
}

class LibrariesOnDemandTest : public ::testing::TestWithParam<EditionBinary> {};

// On a folder and on an image, with both libraries broken: the title with neither mapped, then
// the notice's tone, silent, and the end as ever.
TEST_P(LibrariesOnDemandTest, AFolderAndAnImageNeedNeitherTheArchiveNorTheSoundLibrary) {
  const EditionBinary& edition = GetParam();
  const BrokenLibraries broken;
  ScratchDirectory root;
  const fs::path folder = diskWithoutLetterA(edition, root.path() / "cartella");
  const fs::path image = fixtures::makeFatImage(root.path() / "d.img", folder, 1440);
  for (const fs::path& disk : {folder, image}) {
    SCOPED_TRACE(disk);
    PtyTerminal terminal(soundOn({broken.setting()}));
    terminal.start(edition.path, root.path(), {disk.string()});
    ASSERT_TRUE(terminal.waitForText(25, edition.promptColumn, edition.titlePrompt));
    const std::string maps = mappedFiles(terminal.pid());
    EXPECT_EQ(maps.find("libarchive"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("libasound"), std::string::npos) << maps;
    terminal.typeText("x");
    ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
    terminal.pressKey(VTERM_KEY_END);
    ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
    terminal.typeText("a");
    ASSERT_TRUE(terminal.waitForText(15, 30, edition.missingFilePrompt));
    terminal.typeText(" ");
    ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
    terminal.pressKey(VTERM_KEY_ESCAPE);
    const auto status = terminal.waitExit();
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }
}

// The sound library comes in with the first tone (the notice's), and not before.
TEST_P(LibrariesOnDemandTest, TheSoundLibraryIsLoadedAtTheFirstTone) {
  const EditionBinary& edition = GetParam();
  ScratchDirectory root;
  const fs::path folder = diskWithoutLetterA(edition, root.path() / "cartella");
  PtyTerminal terminal(soundOn());
  terminal.start(edition.path, root.path(), {folder.string()});
  ASSERT_TRUE(terminal.waitForText(25, edition.promptColumn, edition.titlePrompt));
  terminal.typeText("x");
  ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  terminal.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  EXPECT_EQ(mappedFiles(terminal.pid()).find("libasound"), std::string::npos);
  terminal.typeText("a");
  ASSERT_TRUE(terminal.waitForText(15, 30, edition.missingFilePrompt));
  EXPECT_NE(mappedFiles(terminal.pid()).find("libasound.so.2"), std::string::npos);
  terminal.typeText(" ");
  ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  terminal.pressKey(VTERM_KEY_ESCAPE);
  const auto status = terminal.waitExit();
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

INSTANTIATE_TEST_SUITE_P(Editions, LibrariesOnDemandTest, ::testing::ValuesIn(kEditionBinaries));

// Sets LD_LIBRARY_PATH for the readers this test starts, and puts the old value back.
class LibraryPathFor {
 public:
  explicit LibraryPathFor(const std::string& path) {
    if (const char* old = getenv("LD_LIBRARY_PATH")) old_ = old, hadOne_ = true;
    setenv("LD_LIBRARY_PATH", path.c_str(), 1);
  }
  ~LibraryPathFor() {
    if (hadOne_) {
      setenv("LD_LIBRARY_PATH", old_.c_str(), 1);
    } else {
      unsetenv("LD_LIBRARY_PATH");
    }
  }
  LibraryPathFor(const LibraryPathFor&) = delete;
  LibraryPathFor& operator=(const LibraryPathFor&) = delete;

 private:
  std::string old_;
  bool hadOne_ = false;
};

// Without a usable archive library an archive is refused with status 2, saying which library
// failed, why, and which package holds it; nothing is written. (A zip needs no library: our own
// reader reads it.)
TEST(ArchiveLibraryTest, AnArchiveWithoutItsLibraryIsRefusedNamingThePackage) {
  const BrokenLibraries broken;
  ScratchDirectory root;
  const fs::path archive =
      fixtures::makeArchive(root.path() / "d.7z", kSourceDir / "disks/issue10", "7z");
  Outcome outcome;
  {
    const LibraryPathFor path(broken.path());
    outcome = runWithoutTerminal(issue10().path, {archive.string()});
  }
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  const std::regex said(
      "issue10: cannot read the archive '" + archive.string() +
      "': cannot load the archive library libarchive\\.so\\.13: " + broken.path() +
      "/libarchive\\.so\\.13: .+ \\(Debian's package (libarchive13(t64)?) "
      "holds it: apt-get install \\1\\)\n");
  EXPECT_TRUE(std::regex_match(outcome.err, said)) << outcome.err;
  EXPECT_EQ(fixtures::namesOf(root.path()), std::vector<std::string>{"d.7z"});
}

}  // namespace
}  // namespace brugnafo::e2e
