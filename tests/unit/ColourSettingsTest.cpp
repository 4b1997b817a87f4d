// loadColourSlots: the creating probe, one slot per line, single precision and the defaults.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "backends/disk/FolderDisk.h"
#include "backends/headless/HeadlessHost.h"
#include "editions/Editions.h"
#include "platform/PlatformError.h"
#include "shell/ColourSettings.h"
#include "tests/support/ProgramFixture.h"

namespace brugnafo {
namespace {

using testing::ScratchDirectory;

// Each test gets a fresh fixture, so its disk, console and program state start new. The tests
// reach loadColourSlots through load(), except where they expect it to throw.
class ColourSettingsTest : public ::testing::Test {
 protected:
  ColourSlots load() {
    loadColourSlots(state);
    return state.colourSlots;
  }
  // Writes the file before loading, so the bytes given replace the missing file that the plain
  // load() meets in a new fixture.
  ColourSlots load(const std::string& fileBytes) {
    disk.write(kColourSettingsFile, fileBytes);
    return load();
  }

  // Declaration order matters here: files is built from disk's path, console from host and sound,
  // and state from console and files. Members are destroyed in reverse, so state goes before the
  // objects it was built on.
  ScratchDirectory disk;
  HeadlessHost host;
  SilentSound sound;
  Console console{host, sound};
  FileStore files{folderDisk(disk.path().string())};
  ProgramState state{issue8Edition(), console, files};
};

// The slots a file gives: `read` for slots 0 upwards, then 7 for every foreground slot that
// still holds 0.
ColourSlots expectedSlots(const std::vector<float>& read) {
  // Slots without a line stay 0 from the braces. For {1, 0, 14}, slot 0 is 1, slot 1 becomes 7,
  // slot 2 is 14, slots 3 to 10 become 7 and the rest stay 0.
  ColourSlots slots{};
  for (std::size_t i = 0; i < read.size(); ++i) slots[i] = read[i];
  for (int slot = 1; slot <= 10; ++slot) {
    // Negative zero also compares equal to 0, so a "-0" line gives 7 as well.
    if (slots[slot] == 0) slots[slot] = 7;
  }
  return slots;
}

TEST_F(ColourSettingsTest, MissingFileIsLeftEmptyAndGivesSevenOnZero) {
  EXPECT_EQ(load(), expectedSlots({}));
  // ASSERT ends the test here if the file was not created, since the next line reads it.
  ASSERT_TRUE(disk.exists(kColourSettingsFile));
  EXPECT_EQ(disk.read(kColourSettingsFile), "");
  // A second start finds the empty file and uses the defaults again.
  state.colourSlots = {};
  EXPECT_EQ(load(), expectedSlots({}));
}

TEST_F(ColourSettingsTest, DefaultsReachSlotsOneToTenOnly) {
  // The explicit 0 reaches slot 0 and stays there, while slots 1 to 10, which no line sets, change
  // to 7.
  const ColourSlots slots = load("0\r\n");
  EXPECT_EQ(slots[0], 0);
  for (int slot = 1; slot <= 10; ++slot) EXPECT_EQ(slots[slot], 7) << slot;
  for (int slot = 11; slot <= 20; ++slot) EXPECT_EQ(slots[slot], 0) << slot;
}

struct FileCase {
  const char* what;
  std::string bytes;
  // expectedSlots copies this without a bounds check, so it must not hold more values than there
  // are slots; the longest list here has 21.
  std::vector<float> read;  // slot values before the defaults, from slot 0
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FileCase's namespace. A
// failure then names the case in place of its raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.what;
}

class ColourFileTest : public ColourSettingsTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ColourFileTest, FillsOneSlotPerLine) {
  EXPECT_EQ(load(GetParam().bytes), expectedSlots(GetParam().read));
}

// Values start at 21, so none is 0 and no default can hide a missed line; each line also has its
// own number, which shows a shifted slot.
std::string numberedLines(int count) {
  std::string out;
  for (int line = 1; line <= count; ++line) out += std::to_string(line + 20) + "\r\n";
  return out;
}

std::vector<float> numberedSlots(int count) {
  std::vector<float> out;
  for (int line = 1; line <= count; ++line) out.push_back(static_cast<float>(line + 20));
  return out;
}

// The lists hold values before defaults, so a 0 past the first place is expected as 7. 16777217 is
// 2^24 + 1, which a float cannot hold, and it rounds to 16777216.
INSTANTIATE_TEST_SUITE_P(
    Files, ColourFileTest,
    ::testing::Values(
        FileCase{"empty file", "", {}},
        FileCase{"one, nothing and fourteen", "1\r\n\r\n14\r\n", {1, 0, 14}},
        FileCase{"only a zero", "0\r\n", {0}}, FileCase{"empty first line", "\r\n14\r\n", {0, 14}},
        FileCase{"minus, blank and zero", "4\r\n- 0\r\n", {4, 0}},
        FileCase{"negative zero", "2\r\n-0\r\n-0.0\r\n", {2, 0, 0}},
        FileCase{"comma and exponents", "3,5\r\n1E1\r\n2D0\r\n", {3, 10, 2}},
        FileCase{"halves kept", "7.5\r\n2.5\r\n", {7.5f, 2.5f}},
        FileCase{"hex and octal", "&HF\r\n&17\r\n", {15, 15}},
        FileCase{"letters and blanks", "abc\r\n   \r\n9\r\n", {0, 0, 9}},
        FileCase{"last line without its line end", "1\r\n12", {1, 12}},
        FileCase{"line feeds alone run the numbers together", "1\n14\n", {114}},
        FileCase{"nothing after a Ctrl-Z",
                 "1\r\n\x1a"
                 "14\r\n",
                 {1}},
        FileCase{"nearest single precision", "0.1\r\n16777217\r\n", {0.1f, 16777216.0f}},
        FileCase{"largest single", "3.4028235E38\r\n", {FLT_MAX}},
        FileCase{"below single precision", "1E-50\r\n", {0}},
        FileCase{"twenty-one lines", numberedLines(21), numberedSlots(21)},
        // Lines after the 21st are not read, so even one that would stop the program does not.
        FileCase{"more than twenty-one lines", numberedLines(21) + "5\r\n1E999\r\n",
                 numberedSlots(21)}));

TEST_F(ColourSettingsTest, ValueBeyondSinglePrecisionStopsWithOverflow) {
  // All three exceed FLT_MAX, about 3.4028235E38, in size. 1E300 would still fit a double, so the
  // limit tested is that of the single.
  for (const char* line : {"3.5E38", "-1E39", "1E300"}) {
    disk.write(kColourSettingsFile, std::string("1\r\n") + line + "\r\n");
    try {
      loadColourSlots(state);
      ADD_FAILURE() << line << " gave no error";
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.code(), ErrorCode::Overflow) << line;
    }
    // The load was left by an exception, so the test closes the file itself before the next pass
    // writes and loads it again.
    files.closeFile();
  }
}

TEST_F(ColourSettingsTest, NumberErrorsOfALineStopTheLoad) {
  // Unlike "abc", which the table above expects to read as 0, this line must raise an error.
  disk.write(kColourSettingsFile, "1\r\n1.5%\r\n");
  try {
    loadColourSlots(state);
    ADD_FAILURE() << "no error";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.code(), ErrorCode::TypeMismatch);
  }
  files.closeFile();
}

}  // namespace
}  // namespace brugnafo
