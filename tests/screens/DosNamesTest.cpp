// A disk whose file names come in another case reads as the same disk does, as under DOS.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "editions/Editions.h"
#include "platform/KeyText.h"
#include "tests/support/ProgramFixture.h"

namespace brugnafo {
namespace {

namespace fs = std::filesystem;
using testing::ReaderFixture;

// The folder's names, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Title, opening text, a text, the menu, another text, then Esc: every screen that waits.
std::vector<ScreenModel> keyWaitScreensOn(ReaderFixture& reader) {
  const KeyText end = extendedKey(ScanCode::End);
  double at = 1;
  for (const KeyText& key :
       {KeyText(" "), end, KeyText("a"), end, KeyText("G"), end, KeyText("\x1b")}) {
    reader.host.type(key, at++);
  }
  EXPECT_EQ(reader.run(), 0);
  return reader.host.keyWaitScreens();
}

TEST(DosNamesTest, SampleDiskWithItsNamesInOtherCasesShowsTheSameScreensAndGainsNoFile) {
  const fs::path sample = fs::path(BRUGNAFO_SOURCE_DIR) / "disks" / "issue10";
  ReaderFixture original{issue10Edition()};
  original.disk.copyFrom(sample);
  // Every name in lower case, the colour settings in upper case (the reader asks for
  // "brucolor.xam").
  ReaderFixture recased{issue10Edition()};
  for (const std::string& name : namesIn(sample)) {
    std::string other = name;
    const bool colours = name == "brucolor.xam";
    for (char& c : other) {
      c = static_cast<char>(colours ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    }
    fs::copy_file(sample / name, recased.disk.path() / other);
  }
  const std::vector<std::string> before = namesIn(recased.disk.path());
  ASSERT_NE(before, namesIn(original.disk.path())) << "the copy must spell its names otherwise";

  const std::vector<ScreenModel> expected = keyWaitScreensOn(original);
  const std::vector<ScreenModel> shown = keyWaitScreensOn(recased);
  ASSERT_EQ(shown.size(), expected.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_TRUE(shown[i].at(row, column) == expected[i].at(row, column))
            << "screen " << i << ", row " << row << ", column " << column;
      }
    }
  }
  EXPECT_EQ(namesIn(recased.disk.path()), before) << "an empty twin was created";
}

}  // namespace
}  // namespace brugnafo
