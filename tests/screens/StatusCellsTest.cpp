// The viewer's status numbers write only their own cells, on texts that disturb the help box.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editions/Editions.h"
#include "tests/support/ProgramFixture.h"

namespace brugnafo {
namespace {

using testing::ReaderFixture;

const KeyText kUp = extendedKey(ScanCode::Up);
const KeyText kDown = extendedKey(ScanCode::Down);
constexpr std::uint8_t kStatusAttr = 0x17;  // 7 on 9, shown as 7 on 1

// A text whose form feeds clear the screen, help box included, as it scrolls in.
std::string formFeedText(int lines) {
  std::string out;
  for (int i = 1; i <= lines; ++i) {
    out += (i % 7 == 0 ? "\x0cpagina " : "riga ") + std::to_string(i) + "\r\n";
  }
  return out;
}

// A text with Unix line ends: its line feeds scroll rows 1 to 24, and the help box with them.
std::string lineFeedText(int lines) {
  std::string out;
  for (int i = 1; i <= lines; ++i) out += "riga " + std::to_string(i) + "\n";
  return out;
}

// `before` with `status` written in the status colours from column 3 of row 23.
ScreenModel withStatus(const ScreenModel& before, const std::string& status) {
  ScreenModel expected = before;
  for (std::size_t i = 0; i < status.size(); ++i) {
    expected.at(23, 3 + static_cast<int>(i)) =
        Cell{static_cast<std::uint8_t>(status[i]), kStatusAttr};
  }
  return expected;
}

void expectRows21To24(const ScreenModel& shown, const ScreenModel& expected, const char* what) {
  for (int row = 21; row <= 24; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      ASSERT_EQ(shown.at(row, column), expected.at(row, column))
          << what << ": row " << row << " column " << column;
    }
  }
}

// Runs the reader on `text`: the title's key, then `keys` one per second of virtual time. The
// screens captured at each key wait: 0 the title, 1 the first page, k + 1 after the k-th key.
std::vector<ScreenModel> screensOf(const Edition& edition, const std::string& text,
                                   const std::vector<KeyText>& keys) {
  ReaderFixture reader{edition};
  reader.disk.write("00", text);
  reader.host.type(" ", 1);
  double at = 2;
  for (const KeyText& key : keys) reader.host.type(key, at++);
  reader.run();
  return reader.host.keyWaitScreens();
}

using StatusCellsTest = ::testing::TestWithParam<const Edition*>;

// After each Down, a key that only refreshes the status ("z") changes rows 21 to 24 in the
// status's ten cells and nowhere else, whatever the text did to the help box.
TEST_P(StatusCellsTest, AfterDownsTheStatusChangesOnlyItsOwnCells) {
  const struct {
    const char* name;
    std::string text;
  } texts[] = {{"form feeds", formFeedText(60)}, {"line feeds only", lineFeedText(900)}};
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    std::vector<KeyText> keys;
    constexpr int kDowns = 12;
    for (int i = 0; i < kDowns; ++i) {
      keys.push_back(kDown);
      keys.push_back("z");
    }
    const std::vector<ScreenModel> screens = screensOf(*GetParam(), t.text, keys);
    ASSERT_GE(screens.size(), 2u + 2 * kDowns);
    int disturbed = 0;  // the texts must move the help box away from the cells after the status
    for (int i = 1; i <= kDowns; ++i) disturbed += screens[2 * i].at(23, 15).attr != kStatusAttr;
    EXPECT_GT(disturbed, 0);
    for (int i = 1; i <= kDowns; ++i) {
      // Screen 1 is the first page; screen 2i + 1 is after the i-th "z".
      const ScreenModel& beforeZ = screens[2 * i];
      char status[16];
      std::snprintf(status, sizeof status, "%3d To %3d", i, i + 19);
      expectRows21To24(screens[2 * i + 1], withStatus(beforeZ, status),
                       ("z after Down " + std::to_string(i)).c_str());
    }
  }
}

// Past 999 the status is wider; back under it, the narrower status blanks the cells the wider
// one took beyond its own, and no more.
TEST_P(StatusCellsTest, ANarrowerStatusBlanksOnlyWhatTheWiderOneLeft) {
  std::vector<KeyText> keys(981, kDown);
  keys.push_back("z");  // the status of offset 981 reaches column 14
  keys.push_back(kUp);
  keys.push_back("z");  // that of 980 reaches column 12, and blanks 13 and 14
  const std::vector<ScreenModel> screens = screensOf(*GetParam(), formFeedText(1100), keys);
  ASSERT_GE(screens.size(), 986u);
  expectRows21To24(screens[983], withStatus(screens[982], "981 To %1000"), "wide status");
  expectRows21To24(screens[985], withStatus(screens[984], "980 To 999  "), "narrower status");
  EXPECT_NE(screens[985].at(23, 15).attr, kStatusAttr) << "the form feed cleared the help box";
}

INSTANTIATE_TEST_SUITE_P(Editions, StatusCellsTest,
                         ::testing::Values(&issue8Edition(), &issue10Edition()),
                         [](const auto& info) { return info.param->name; });

}  // namespace
}  // namespace brugnafo
