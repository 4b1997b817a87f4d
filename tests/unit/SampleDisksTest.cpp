// Checks the sample disks: the opening text and every text of the contents table, stored as the
// reader loads them (code page 437, CR LF line ends), with the long texts and lines they exercise.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editions/issue10/Issue10Data.h"
#include "editions/issue8/Issue8Data.h"

namespace brugnafo {
namespace {

constexpr int kScreenWidth = 80;
constexpr int kTextSlots = 598;  // a text of more display lines needs more than 600 slots

struct SampleDisk {
  const char* edition;
  std::array<ContentsEntry, 22> (*contents)();
};

std::ostream& operator<<(std::ostream& out, const SampleDisk& disk) {
  return out << disk.edition;
}

std::filesystem::path diskFolder(const SampleDisk& disk) {
  return std::filesystem::path(BRUGNAFO_SOURCE_DIR) / "disks" / disk.edition;
}

// The opening text first, then the texts of entries 1 to 22.
std::vector<std::string> textNames(const SampleDisk& disk) {
  std::vector<std::string> names{"00"};
  for (const ContentsEntry& entry : disk.contents()) names.push_back(entry.fileName);
  return names;
}

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a CR LF text, without their line ends; a final line end adds no empty line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Display lines of 80 characters: a line of n > 0 characters takes ceil(n / 80), an empty one 1.
int displayLines(const std::string& text) {
  int count = 0;
  for (const std::string& line : linesOf(text)) {
    count += std::max<int>(1, (static_cast<int>(line.size()) + kScreenWidth - 1) / kScreenWidth);
  }
  return count;
}

// The offset of the first byte that breaks the CR LF form, or npos: a CR without its LF, a lone
// LF, or any other byte below 32.
std::size_t firstBadByte(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    } else if (byte < 32) {
      return i;
    }
  }
  return std::string::npos;
}

class SampleDiskTest : public ::testing::TestWithParam<SampleDisk> {
 protected:
  std::string text(const std::string& name) const {
    return readBytes(diskFolder(GetParam()) / name);
  }
};

TEST_P(SampleDiskTest, HoldsTheOpeningTextAndEveryContentsText) {
  for (const std::string& name : textNames(GetParam())) {
    const std::filesystem::path path = diskFolder(GetParam()) / name;
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 0u) << path;
  }
}

TEST_P(SampleDiskTest, TextsAreCodePage437WithCrLfLineEnds) {
  for (const std::string& name : textNames(GetParam())) {
    const std::string bytes = text(name);
    const std::size_t bad = firstBadByte(bytes);
    EXPECT_EQ(bad, std::string::npos)
        << name << ": byte " << (bad == std::string::npos ? 0 : int(bytes[bad])) << " at offset "
        << bad;
  }
}

TEST_P(SampleDiskTest, OneTextNeedsMoreThan600Slots) {
  const std::vector<std::string> names = textNames(GetParam());
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return displayLines(text(name)) > kTextSlots;
  }));
}

TEST_P(SampleDiskTest, SomeLinesAreWiderThanTheScreen) {
  const std::vector<std::string> names = textNames(GetParam());
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    const std::vector<std::string> lines = linesOf(text(name));
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.size() > kScreenWidth; });
  }));
}

INSTANTIATE_TEST_SUITE_P(Editions, SampleDiskTest,
                         ::testing::Values(SampleDisk{"issue8", issue8Contents},
                                           SampleDisk{"issue10", issue10Contents}),
                         [](const auto& info) { return std::string(info.param.edition); });

// The counting the two tests above rely on, on texts small enough to count by hand.
TEST(SampleDiskCountingTest, CountsDisplayLinesAndLineEnds) {
  EXPECT_EQ(displayLines("abc\r\n\r\n"), 2);
  EXPECT_EQ(displayLines(std::string(80, 'x') + "\r\n" + std::string(81, 'y')), 3);
  EXPECT_EQ(firstBadByte("ok\r\nok\r\n"), std::string::npos);
  EXPECT_EQ(firstBadByte("lone\nfeed"), 4u);
  EXPECT_EQ(firstBadByte("lone\rreturn"), 4u);
  EXPECT_EQ(firstBadByte("tab\there"), 3u);
}

}  // namespace
}  // namespace brugnafo
