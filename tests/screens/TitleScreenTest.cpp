// The title screens drawn from the colour settings, whole and cell by cell, and the colour
// numbers' rounding.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editions/Editions.h"
#include "editions/issue10/Issue10Data.h"
#include "editions/issue8/Issue8Data.h"
#include "platform/Cp437.h"
#include "platform/PlatformError.h"
#include "shell/ColourSettings.h"
#include "shell/TitleScreen.h"
#include "tests/support/Golden.h"
#include "tests/support/ProgramFixture.h"

namespace brugnafo {
namespace {

using testing::ReaderFixture;

TEST(ColourNumberTest, RoundsHalvesToEven) {
  // Ties go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4; other values go to the
  // nearest. The last two pairs lie at the edges of the 16-bit range: -32768.5 ties to the even
  // -32768 and is still accepted.
  const std::pair<float, int> cases[] = {
      {2.5f, 2},  {3.5f, 4},  {7.5f, 8},   {6.5f, 6},   {0.5f, 0},         {1.5f, 2},
      {7.0f, 7},  {7.49f, 7}, {7.51f, 8},  {-0.5f, 0},  {-1.5f, -2},       {-2.5f, -2},
      {-0.0f, 0}, {0.4f, 0},  {14.6f, 15}, {31.0f, 31}, {32767.4f, 32767}, {-32768.5f, -32768},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(colourNumber(value), expected) << value;
}

TEST(ColourNumberTest, OutsideTheSixteenBitRangeIsAnOverflow) {
  // The range applies to the rounded number: 32767.5 ties to the even 32768, one too many, and
  // -32768.6 goes to -32769, although -32768.5 passes in the test above.
  for (float value : {32767.5f, 40000.0f, -32768.6f, -1e30f, 3e38f}) {
    try {
      colourNumber(value);
      ADD_FAILURE() << value << " gave no error";
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.code(), ErrorCode::Overflow) << value;
    }
  }
}

// A colour file setting every slot: background 1, and ten foregrounds, among them a half that
// rounds to even, a hexadecimal one and a blinking one.
const std::string kEverySlot =
    "1\r\n14\r\n11\r\n15\r\n10\r\n3\r\n13\r\n12\r\n7.5\r\n2.5\r\n&H1E\r\n";

// Glyphs and attributes joined in one string, so that a single comparison of two screens catches a
// changed colour as well as a changed character.
std::string screenText(const ScreenModel& screen) {
  return testing::screenGlyphs(screen) + testing::screenAttrs(screen);
}

// Gives the code of a PlatformError from loading or drawing, or 0 when both finish. The screen
// stays as the error left it, so a test can look at how far the drawing came.
int errorCodeOf(ReaderFixture& reader) {
  try {
    loadColourSlots(*reader.state);
    showTitleScreen(*reader.state);
  } catch (const PlatformError& error) {
    return error.code();
  }
  return 0;
}

class TitleScreenTest : public ::testing::TestWithParam<const Edition& (*)()> {
 protected:
  const Edition& edition() const { return GetParam()(); }
  // The file has to be on the disk before the slots are loaded. It holds one number a line, the
  // background (slot 0) first, so the fourth line sets slot 3.
  const ScreenModel& draw(const std::string& colourFile) {
    reader.disk.write(kColourSettingsFile, colourFile);
    return draw();
  }
  const ScreenModel& draw() {
    loadColourSlots(*reader.state);
    showTitleScreen(*reader.state);
    return reader.screen();
  }
  std::string golden(const std::string& kind) const {
    return "title-" + edition().name + "-" + kind + ".txt";
  }

  ReaderFixture reader{GetParam()()};
};

TEST_P(TitleScreenTest, WithoutColourFileEverythingIsSevenOnZero) {
  const ScreenModel& screen = draw();
  EXPECT_EQ(testing::compareWithGolden(screen, golden("default")), "");
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    // Rows and columns count from 1. The assertion ends the test at the first wrong cell, which
    // avoids a failure for each cell of the screen.
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      ASSERT_EQ(screen.at(row, column).attr, makeAttr(7, 0, false)) << row << "," << column;
    }
  }
  // The draw() without an argument writes no colour file, so this one must have been created while
  // loading or drawing.
  EXPECT_TRUE(reader.disk.exists(kColourSettingsFile));
}

TEST_P(TitleScreenTest, EverySlotSetColoursItsGroup) {
  EXPECT_EQ(testing::compareWithGolden(draw(kEverySlot), golden("colours")), "");
}

TEST_P(TitleScreenTest, BackgroundSlotLiesBehindTheWholeScreen) {
  const ScreenModel& screen = draw("1\r\n");
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      ASSERT_EQ(screen.at(row, column).attr, makeAttr(7, 1, false)) << row << "," << column;
    }
  }
}

TEST_P(TitleScreenTest, OnlyTheDescriptionChangesWithSlotThree) {
  ReaderFixture plain{edition()};
  loadColourSlots(*plain.state);
  showTitleScreen(*plain.state);
  const ScreenModel& screen = draw("\r\n\r\n\r\n12\r\n");
  // The three description lines, less what later steps cover (issue10: the fax line's stop).
  const bool issue8 = edition().name == "issue8";
  // Each text starts in column 3, so 22 characters end in column 24. In issue10 the third line's
  // 28 characters reach column 30, where a group 4 text on row 12 then starts, which leaves 29.
  const int lastColumn[] = {issue8 ? 24 : 28, issue8 ? 21 : 29, issue8 ? 12 : 29};
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      const bool description =
          row >= 10 && row <= 12 && column >= 3 && column <= lastColumn[row - 10];
      const Cell& cell = screen.at(row, column);
      EXPECT_EQ(cell.glyph, plain.screen().at(row, column).glyph) << row << "," << column;
      EXPECT_EQ(cell.attr, description ? makeAttr(12, 0, false) : makeAttr(7, 0, false))
          << row << "," << column;
    }
  }
}

TEST_P(TitleScreenTest, RefusedColourStopsAtItsGroupWithTheEarlierGroupsDrawn) {
  const std::string colours = "1\r\n14\r\n11\r\n32\r\n";
  reader.disk.write(kColourSettingsFile, colours);
  EXPECT_EQ(errorCodeOf(reader), ErrorCode::IllegalFunctionCall);
  // The same screen as groups 1 and 2 alone draw.
  Edition firstGroups = edition();
  // Groups 1 and 2 come before the first step of slot 3 in the list, so cutting from there to the
  // end keeps just those two.
  const auto group3 = std::find_if(firstGroups.titleSteps.begin(), firstGroups.titleSteps.end(),
                                   [](const TitleStep& step) { return step.slot == 3; });
  firstGroups.titleSteps.erase(group3, firstGroups.titleSteps.end());
  ReaderFixture partial{firstGroups};
  partial.disk.write(kColourSettingsFile, colours);
  // The same file, with its 32 in slot 3, gives no error here because no remaining step uses that
  // slot: a colour is refused when its group is drawn, not when the file is loaded.
  EXPECT_EQ(errorCodeOf(partial), 0);
  EXPECT_EQ(screenText(reader.screen()), screenText(partial.screen()));
  EXPECT_EQ(testing::rowBytes(reader.screen(), 10, 3, 24), std::string(22, ' '));
}

TEST_P(TitleScreenTest, RefusedBackgroundStopsBeforeTheScreenIsCleared) {
  // Text put on the screen first makes a clear visible; on a blank screen it would change nothing.
  reader.console.putText("before");
  const std::string before = screenText(reader.screen());
  reader.disk.write(kColourSettingsFile, "16\r\n");
  EXPECT_EQ(errorCodeOf(reader), ErrorCode::IllegalFunctionCall);
  EXPECT_EQ(screenText(reader.screen()), before);
}

TEST_P(TitleScreenTest, ColourBeyondSixteenBitsIsAnOverflow) {
  // The background 0 is valid, so it is slot 1 that fails, and with a different code from the
  // refused 16 and 32 above.
  reader.disk.write(kColourSettingsFile, "0\r\n40000\r\n");
  EXPECT_EQ(errorCodeOf(reader), ErrorCode::Overflow);
}

TEST_P(TitleScreenTest, DrawsWithoutScrollingAndLeavesThePromptOnRowTwentyFive) {
  const ScreenModel& screen = draw();
  reader.console.flush();
  EXPECT_TRUE(reader.host.shifts().empty());
  const std::string prompt = edition().titleSteps.back().text;
  const int column = edition().titleSteps.back().column;
  EXPECT_EQ(testing::rowBytes(screen, 25, column, column + prompt.size() - 1), prompt);
  // The 83 blanks leave 3 on row 10, which the frame's step 19 then covers.
  EXPECT_EQ(testing::rowBytes(screen, 10, 1, 2), toCp437("│ "));
}

INSTANTIATE_TEST_SUITE_P(Editions, TitleScreenTest,
                         ::testing::Values(issue8Edition, issue10Edition),
                         [](const auto& info) { return info.param().name; });

TEST(Issue8TitleScreenTest, OwnerEndsInColumnEighty) {
  ReaderFixture reader{issue8Edition()};
  loadColourSlots(*reader.state);
  showTitleScreen(*reader.state);
  // Step numbers count from 1, hence the subtraction. The 13 characters from column 68 end exactly
  // in column 80.
  EXPECT_EQ(testing::rowBytes(reader.screen(), 11, 68, 80), issue8TitleSteps()[40 - 1].text);
}

TEST(Issue10TitleScreenTest, NeverUsesSlotSeven) {
  // Slot 7 holds a colour the console refuses; issue10 has no group 7 to hand it over.
  ReaderFixture reader{issue10Edition()};
  reader.disk.write(kColourSettingsFile, "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n99\r\n");
  EXPECT_EQ(errorCodeOf(reader), 0);
  EXPECT_EQ(testing::compareWithGolden(reader.screen(), "title-issue10-default.txt"), "");
}

TEST(Issue10TitleScreenTest, LocalTimeGoesToRowTwentyThree) {
  ReaderFixture reader{issue10Edition()};
  loadColourSlots(*reader.state);
  showTitleScreen(*reader.state);
  EXPECT_EQ(testing::rowBytes(reader.screen(), 23, 1, 29), "ITALIAN LOCAL TIME 21pm-9.0am");
  // Only columns 67 to 80 are left on row 22, 14 places for 29 characters, so the text moves whole
  // to row 23 and its place stays blank.
  EXPECT_EQ(testing::rowBytes(reader.screen(), 22, 67, 80), std::string(14, ' '));
  // Step 17 covers banner row 7 up to column 66; the rest of it is blank up to the frame.
  EXPECT_EQ(testing::rowBytes(reader.screen(), 8, 67, 80), std::string(13, ' ') + toCp437("║"));
}

}  // namespace
}  // namespace brugnafo
