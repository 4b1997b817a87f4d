// The real binaries' command line: a folder to read, help and version, wrong arguments, and a
// help text that cannot be written.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"
#include "tests/e2e/RunWithoutTerminal.h"
#include "tests/support/DosText.h"

namespace brugnafo::e2e {
namespace {

namespace fs = std::filesystem;

// The file of contents entry A in each edition.
std::string fileOfLetterA(const EditionBinary& edition) {
  // Converting the name to std::string makes == compare the text; two char pointers would be
  // compared by address. Every edition other than issue8 gets LETTERE.
  return std::string(edition.name) == "issue8" ? "UNO1" : "LETTERE";
}

// Lists the folder's direct entries, subfolders included but not entered. Iterating a folder that
// does not exist throws, which fails the test.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order, so the names are sorted to compare equal from run to
  // run.
  std::sort(names.begin(), names.end());
  return names;
}

class FolderArgumentTest : public ::testing::TestWithParam<EditionBinary> {};

// Started in an empty folder with a relative FOLDER: the colours, the opening text and the
// probe's empty file are all FOLDER's, and the folder it was started in stays empty.
TEST_P(FolderArgumentTest, ReadsTheMagazineInTheFolderAsIfStartedThere) {
  ScratchDirectory root;
  const fs::path start = root.path() / "start";
  const fs::path magazine = root.path() / "rivista";
  fs::create_directory(start);
  fs::create_directory(magazine);
  {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the reader starts.
    std::ofstream(magazine / "00", std::ios::binary)
        << toCp437("Testo della cartella: è qui.") << "\r\n";
    std::ofstream(magazine / "brucolor.xam", std::ios::binary) << "1\r\n14\r\n";
  }
  PtyTerminal terminal;
  // start and rivista are siblings, so ../rivista reaches the magazine only when resolved from the
  // start folder.
  terminal.start(GetParam().path, start, {"../rivista"});
  ASSERT_TRUE(terminal.waitForText(25, GetParam().promptColumn, GetParam().titlePrompt));
  // Background 1 and banner 14 from the folder's colour file.
  EXPECT_TRUE(showsDosColour(terminal.cell(1, 1).background, 1));

  terminal.typeText("x");
  ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  // The text fills 28 screen cells but 29 bytes in UTF-8, since è takes two; the width here counts
  // cells.
  EXPECT_EQ(terminal.textAt(2, 1, 28), "Testo della cartella: è qui.");
  terminal.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  terminal.typeText("a");
  // Entry A has no file in the folder yet, so choosing it brings up the prompt; the empty file
  // checked at the end comes from this step.
  ASSERT_TRUE(terminal.waitForText(15, 30, GetParam().missingFilePrompt));
  terminal.typeText(" ");
  ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  terminal.pressKey(VTERM_KEY_ESCAPE);
  const auto status = terminal.waitExit();
  ASSERT_TRUE(status.has_value());
  // WEXITSTATUS means something only after WIFEXITED, so a death by signal fails here too and the
  // raw status is shown.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;

  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(namesIn(start).empty()) << "the start folder got " << namesIn(start).front();
  std::vector<std::string> expected{"00", fileOfLetterA(GetParam()), "brucolor.xam"};
  std::sort(expected.begin(), expected.end());
  // Comparing the whole list also catches a stray extra file. Both sides are sorted by byte value,
  // which puts UNO1 before brucolor.xam.
  EXPECT_EQ(namesIn(magazine), expected);
  EXPECT_EQ(fs::file_size(magazine / fileOfLetterA(GetParam())), 0u);
}

// The edition's name becomes the suffix of each test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Editions, FolderArgumentTest, ::testing::ValuesIn(kEditionBinaries),
                         [](const auto& info) { return std::string(info.param.name); });

class CommandLineAnswerTest : public ::testing::TestWithParam<EditionBinary> {
 protected:
  // The seven spaces that open the second line match the width of "Usage: ", so both forms line up
  // under each other.
  std::string usage() const {
    const std::string name = GetParam().name;
    return "Usage: " + name + " [DISK]\n       " + name + " -h | --help | --version\n";
  }
  std::string name() const { return GetParam().name; }
};

TEST_P(CommandLineAnswerTest, HelpIsTheSameForBothSpellingsAndFitsEightyColumns) {
  const Outcome help = runWithoutTerminal(GetParam().path, {"--help"});
  const Outcome shortHelp = runWithoutTerminal(GetParam().path, {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // rfind from position 0 can match only at the very start, so this is a prefix test; the text
  // after the usage lines is left free.
  EXPECT_EQ(help.out.rfind(usage(), 0), 0u) << help.out;
  EXPECT_NE(help.out.find("DISK (default: the current folder)"), std::string::npos);
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.out, help.out);
  std::istringstream lines(help.out);
  // size() counts bytes without the newline: a line of 80 passes and one of 81 fails. A non-ASCII
  // letter would count more than once, so the check can only be stricter than the columns.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST_P(CommandLineAnswerTest, WrongArgumentsAreBlamedWithStatusTwoBeforeAnyTerminal) {
  ScratchDirectory dir;
  dir.write("testo", "x");
  const std::string file = (dir.path() / "testo").string();
  const std::string missing = (dir.path() / "manca").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string complaint;
    bool withUsage;
  };
  // Misused options repeat the usage after the complaint; a DISK that cannot be read gets the
  // complaint line alone.
  const std::vector<Case> cases = {
      {{"--help", "extra"}, "unexpected argument 'extra'", true},
      {{"--nope"}, "unknown option '--nope'", true},
      {{file}, "'" + file + "' is neither a folder, a floppy image nor an archive", false},
      {{missing}, "cannot open the disk '" + missing + "': No such file or directory", false},
  };
  for (const Case& c : cases) {
    const Outcome outcome = runWithoutTerminal(GetParam().path, c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.complaint;
    EXPECT_EQ(outcome.out, "");
    // The whole error output must match, so nothing may precede or follow it. The parentheses are
    // needed because ?: binds more loosely than +.
    EXPECT_EQ(outcome.err, name() + ": " + c.complaint + "\n" + (c.withUsage ? usage() : ""));
  }
  // The failed attempt to open the disk must not have created anything at that path.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_P(CommandLineAnswerTest, HelpOrVersionThatCannotBeWrittenFails) {
  for (const char* option : {"--help", "--version"}) {
    // Every write to /dev/full fails with ENOSPC, the source of the "No space left on device"
    // text. With buffered output the error may surface only at the flush, so a program that
    // ignored it would end with status 0.
    const Outcome outcome = runWithoutTerminal(GetParam().path, {option}, "/dev/full");
    EXPECT_EQ(outcome.status, 1) << option;
    const std::string what = std::string(option) == "--help" ? "help" : "version";
    EXPECT_EQ(outcome.err,
              name() + ": cannot write the " + what + " text: No space left on device\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, CommandLineAnswerTest, ::testing::ValuesIn(kEditionBinaries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e
