// The title screens: both step lists held against their tables, the banner rules, and whole
// screens drawn from the colour settings, cell by cell.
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

// One row of an edition's step table; `text` is null where the table gives only a role.
struct StepRow {
  // The colour group a step belongs to, also the index of its foreground in the colour file: slot
  // 0 is the background, so slot n is read from line n + 1.
  int slot;
  int row;
  int column;
  // Counted in CP437 bytes, one to a column, not in the UTF-8 bytes of `text`. A box-drawing
  // character counts as one here though it takes three bytes in this source.
  int length;
  bool endsLine;
  const char* text;
};

// Short names for the `endsLine` column, so that the tables below stay aligned.
constexpr bool Y = true;
constexpr bool N = false;

// Kept at namespace scope because the rows hold only the raw pointer from `c_str()`. The tables
// outlive the functions that build them, so a local string would leave the pointer dangling. The
// same holds for the blanks and hyphens below.
const std::string kFrameRule =
    "│           ╚══════════════╤═══════════════════════════════════════════════════╝";

// The steps the two editions share: the banner's blank rows aside, the frame of group 2.
std::vector<StepRow> frameRows() {
  // Row order is drawing order, and later steps overwrite earlier ones. These 23 rows follow eight
  // banner rows in both editions, so they are steps 9 to 31. The first rule on row 9 is step 18
  // and is drawn again as step 31, after the right-hand edge.
  return {
      {2, 2, 2, 27, Y, "║ ║   ╔═══════════════════╗"},
      {2, 3, 1, 8, Y, "═╬═║═══╝"},
      {2, 3, 28, 2, Y, "╚╡"},
      {2, 4, 1, 9, Y, "═║═╬════╡"},
      {2, 5, 2, 4, Y, "║ ║ "},
      {2, 6, 2, 4, Y, "║ ║ "},
      {2, 7, 2, 15, N, "║ ╚═══════════╗"},
      {2, 7, 24, 1, N, "┬"},
      {2, 8, 1, 66, Y, "┌╚══════════╗  ╚═══════╛        Software  Zamperlonigraviuto -^-> "},
      {2, 9, 1, 80, Y, kFrameRule.c_str()},
      {2, 10, 1, 28, N, "│                         ┌┘"},
      {2, 11, 1, 27, N, "│                         │"},
      {2, 12, 1, 27, Y, "│                         │"},
      {2, 13, 1, 27, Y, "└─────────────────────────┘"},
      {2, 2, 77, 4, Y, "╔══╗"},
      {2, 3, 77, 1, Y, "╨"},
      {2, 3, 80, 1, Y, "║"},
      {2, 4, 80, 1, Y, "║"},
      {2, 5, 80, 1, Y, "║"},
      {2, 6, 80, 1, Y, "║"},
      {2, 7, 80, 1, Y, "║"},
      {2, 8, 80, 1, Y, "║"},
      {2, 9, 1, 80, Y, kFrameRule.c_str()},
  };
}

const std::string kBlanks80(80, ' ');
// Three blanks more than a row holds: written from column 1 of row 9, they run on into columns 1
// to 3 of row 10.
const std::string kBlanks83(83, ' ');
const std::string kHyphens(77, '-');

// A row's position plus one is its step number, which the other tests use as a fixed index: 8
// banner rows, 23 frame rows and 31 more make 62. Inserting or moving a row shifts the numbers
// those tests rely on.
std::vector<StepRow> issue8Table() {
  std::vector<StepRow> rows = {
      {1, 2, 2, 79, Y, nullptr},           {1, 3, 1, 80, Y, nullptr},
      {1, 4, 1, 80, Y, nullptr},           {1, 5, 2, 79, Y, nullptr},
      {1, 6, 2, 79, Y, nullptr},           {1, 7, 2, 79, Y, nullptr},
      {1, 8, 1, 80, Y, kBlanks80.c_str()}, {1, 9, 1, 83, Y, kBlanks83.c_str()},
  };
  const auto frame = frameRows();
  rows.insert(rows.end(), frame.begin(), frame.end());
  const std::vector<StepRow> rest = {
      {3, 10, 3, 22, N, "Bimestrale di racconti"},
      {3, 11, 3, 19, N, "grafica e attualità"},
      {3, 12, 3, 10, N, "culturale."},
      {4, 10, 30, 42, Y, nullptr},
      {4, 11, 30, 38, Y, "Proprietario e Direttore Responsabile:"},
      {4, 12, 30, 23, Y, "Consulenza e MAIL ART :"},
      {4, 13, 30, 23, Y, "Consulenza grafica    :"},
      {6, 12, 54, 14, Y, nullptr},
      {6, 11, 68, 13, Y, nullptr},
      {6, 13, 54, 14, N, nullptr},
      {5, 14, 2, 77, Y, kHyphens.c_str()},
      {7, 15, 6, 9, Y, "┌───────┐"},
      {7, 16, 6, 9, N, "│° --- °│"},
      {7, 17, 6, 9, N, "│° --- °│"},
      {7, 18, 6, 9, N, "│° --- °│"},
      {7, 19, 6, 9, N, "└───────┘"},
      {7, 21, 5, 11, N, "┌────⌂────┐"},
      {7, 22, 5, 11, N, "│    │    │"},
      {7, 23, 3, 15, N, "└─┴─┘  │  └─┴─┘"},
      {7, 24, 8, 5, N, "══╧══"},
      {8, 15, 16, 59, Y, "NUMERO 8 (PRIMO DELLA SERIE SOFT) DICEMBRE 89 - GENNAIO 90 "},
      {8, 16, 16, 57, Y, nullptr},
      {8, 17, 16, 57, Y, nullptr},
      {8, 18, 16, 57, Y, nullptr},
      {8, 21, 17, 23, N, "Registrazione tribunale"},
      {8, 22, 17, 31, Y, nullptr},
      {9, 19, 50, 27, Y, "Sped.in Abbonamento postale"},
      {9, 20, 56, 15, Y, " gruppo IV 70%."},
      {9, 21, 50, 27, Y, "Diff. via modem 20.30-08.30"},
      {9, 22, 67, 10, Y, nullptr},
      {10, 25, 60, 16, N, "[Batti un tasto]"},
  };
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// This table has no rows for group 7, nine fewer than the other edition, so 8 + 23 + 22 gives 53
// steps. From the issue number line on, the same kind of step therefore stands nine places
// earlier.
std::vector<StepRow> issue10Table() {
  std::vector<StepRow> rows = {
      {1, 2, 1, 80, Y, nullptr}, {1, 3, 1, 80, Y, nullptr},           {1, 4, 1, 80, Y, nullptr},
      {1, 5, 1, 80, Y, nullptr}, {1, 6, 1, 80, Y, nullptr},           {1, 7, 1, 80, Y, nullptr},
      {1, 8, 1, 80, Y, nullptr}, {1, 9, 1, 83, Y, kBlanks83.c_str()},
  };
  const auto frame = frameRows();
  rows.insert(rows.end(), frame.begin(), frame.end());
  // Two rows here reach past their space. The last description line runs from column 3 to 30,
  // where a group 4 text on the same row later covers its final character. The local time would
  // run from column 67 to 95, so it cannot stay on row 22.
  const std::vector<StepRow> rest = {
      {3, 10, 3, 26, N, "Bimestrale  ARTIGINALE  di"},
      {3, 11, 3, 27, N, "racconti e MAIL-by soft-ART"},
      {3, 12, 3, 28, N, nullptr},
      {4, 10, 30, 43, Y, nullptr},
      {4, 11, 30, 31, Y, "Prop. e Direttore Responsabile:"},
      {4, 12, 30, 23, Y, "Consulenza e MAIL ART :"},
      {4, 13, 30, 23, Y, "Consulenza grafica    :"},
      {6, 12, 54, 14, Y, nullptr},
      {6, 11, 63, 13, Y, nullptr},
      {6, 13, 54, 14, N, nullptr},
      {5, 14, 2, 77, Y, kHyphens.c_str()},
      {8, 15, 16, 56, Y, "NUMERO 10(  3' DELLA SERIE SOFT ) marzo - settembre 1990"},
      {8, 16, 16, 59, Y, nullptr},
      {8, 17, 16, 57, Y, nullptr},
      {8, 18, 16, 60, Y, nullptr},
      {8, 21, 17, 23, N, "Registrazione tribunale"},
      {8, 22, 17, 31, Y, nullptr},
      {9, 19, 50, 27, Y, "Sped.in Abbonamento postale"},
      {9, 20, 56, 15, Y, " gruppo IV 70%."},
      {9, 21, 50, 29, Y, nullptr},
      {9, 22, 67, 29, Y, "ITALIAN LOCAL TIME 21pm-9.0am"},
      {10, 25, 50, 28, N, "PUSH ANY KEY(batti un tasto)"},
  };
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// Holds functions rather than built objects, so an edition and its table are fetched only when a
// test, or a message about one, asks for them.
struct EditionCase {
  const Edition& (*edition)();
  std::vector<StepRow> (*table)();
  // Stated apart from the table, so that a row lost from both the table and the edition still
  // fails.
  std::size_t stepCount;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `EditionCase`. Without it a failure would show the parameter as raw bytes.
void PrintTo(const EditionCase& c, std::ostream* os) {
  *os << c.edition().name;
}

class TitleStepsTest : public ::testing::TestWithParam<EditionCase> {};

TEST_P(TitleStepsTest, MatchTheTable) {
  const auto& steps = GetParam().edition().titleSteps;
  const auto table = GetParam().table();
  // Both sizes are asserted, not just expected, because the loop indexes `table` with positions
  // taken from `steps`; a shorter table would be read past its end.
  ASSERT_EQ(table.size(), GetParam().stepCount);
  ASSERT_EQ(steps.size(), table.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    EXPECT_EQ(steps[i].slot, table[i].slot);
    EXPECT_EQ(steps[i].row, table[i].row);
    EXPECT_EQ(steps[i].column, table[i].column);
    // Checked for every step, so a text given only by role still has its exact width held.
    EXPECT_EQ(steps[i].text.size(), static_cast<std::size_t>(table[i].length));
    EXPECT_EQ(steps[i].endsLine, table[i].endsLine);
    if (table[i].text) {
      EXPECT_EQ(steps[i].text, toCp437(table[i].text));
    }
  }
}

// The texts given only by role are the edition's own, but keep to their shapes.
TEST_P(TitleStepsTest, RoleTextsKeepTheirShapes) {
  const auto& steps = GetParam().edition().titleSteps;
  // The step count tells the editions apart here, so it has to change together with the count
  // given to the suite below.
  const bool issue8 = steps.size() == 62;
  // Takes the step number counted from one, as in the table, and returns a copy of the text.
  const auto at = [&](int number) { return steps[number - 1].text; };
  const std::string address = at(35);
  EXPECT_EQ(address.back(), '.');
  // The nine group 7 steps come before this one in issue8 only, hence 53 against 53 - 9 = 44. The
  // disk line follows directly in both.
  const std::string modem = at(issue8 ? 53 : 44);
  // `rfind` with position 0 can match only at the start, so this is a prefix test that does not
  // search the rest of the text.
  EXPECT_EQ(modem.rfind("consulenze modem:", 0), 0u);
  const std::string disk = at(issue8 ? 54 : 45);
  EXPECT_EQ(disk.rfind("Floppy Disk:", 0), 0u);
  if (issue8) {
    // This and the next check together demand exactly nine trailing blanks: the last nine
    // characters are blank and the tenth from the end is not.
    EXPECT_EQ(modem.substr(modem.size() - 9), std::string(9, ' '));
    EXPECT_NE(modem[modem.size() - 10], ' ');
    const std::string place = at(55);
    // Likewise exactly seven leading blanks, as index 7 must hold something else.
    EXPECT_EQ(place.substr(0, 7), std::string(7, ' '));
    EXPECT_NE(place[7], ' ');
    EXPECT_EQ(place.back(), ']');
  } else {
    const std::string fax = at(34);
    EXPECT_EQ(fax.rfind("(.TIF files)fax ", 0), 0u);
    EXPECT_EQ(fax.back(), '.');
    EXPECT_EQ(disk.substr(disk.size() - 6), std::string(6, ' '));
    EXPECT_NE(disk[disk.size() - 7], ' ');
    EXPECT_EQ(at(51).rfind("Diff.MODEM ( BBS ) ", 0), 0u);
  }
  // The credit names: mixed case in issue8, capitals in issue10.
  for (int number : {39, 40, 41}) {
    // Steps 39 to 41 are the group 6 texts. They come before the point where the two step lists
    // part, so one set of numbers serves both editions.
    const std::string name = at(number);
    const bool hasLower =
        std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    EXPECT_EQ(hasLower, issue8) << name;
  }
  // The court registration is the same in both editions.
  EXPECT_EQ(issue8TitleSteps()[57 - 1].text, issue10TitleSteps()[48 - 1].text);
}

INSTANTIATE_TEST_SUITE_P(Editions, TitleStepsTest,
                         ::testing::Values(EditionCase{issue8Edition, issue8Table, 62},
                                           EditionCase{issue10Edition, issue10Table, 53}));

// The glyphs of a step's CP437 text.
std::u32string glyphs(const std::string& cp437) {
  // Reading the bytes as `unsigned char` keeps values above 0x7F from turning negative. One glyph
  // comes out per byte, so an index into the result is also a column offset.
  std::u32string out;
  for (unsigned char byte : cp437) out.push_back(cp437Glyph(byte));
  return out;
}

constexpr auto npos = std::u32string::npos;

TEST(Issue8BannerTest, OutlineRowsKeepTheirBlanksCharactersAndColumns) {
  const auto& steps = issue8Edition().titleSteps;
  const std::u32string allowed = U" ─│┌┐└┘├┤┴█";
  // Blanks before the first stroke and after the last, row by row. The texts start in column 1 or
  // 2, so equal counts need not mean equal columns: 8 blanks from column 1 and 7 from column 2
  // both put the first stroke in column 9.
  const std::size_t leading[] = {27, 8, 14, 7, 7, 17};
  const std::size_t trailing[] = {7, 2, 2, 2, 2, 2};
  // Starts beyond the last column, as `lastStroke` starts before the first, so that the first row
  // replaces both.
  int firstStroke = 81;
  int lastStroke = 0;
  std::vector<std::pair<int, int>> blocks;  // row, column
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("banner row " + std::to_string(i + 1));
    const TitleStep& step = steps[i];
    const std::u32string row = glyphs(step.text);
    // The last column a text fills: 2 + 79 - 1 and 1 + 80 - 1 both give 80, so each row reaches
    // the right edge without passing it.
    EXPECT_EQ(step.column + static_cast<int>(row.size()) - 1, 80);
    const std::size_t first = row.find_first_not_of(U' ');
    const std::size_t last = row.find_last_not_of(U' ');
    EXPECT_EQ(first, leading[i]);
    EXPECT_EQ(row.size() - 1 - last, trailing[i]);
    firstStroke = std::min(firstStroke, step.column + static_cast<int>(first));
    lastStroke = std::max(lastStroke, step.column + static_cast<int>(last));
    for (std::size_t k = 0; k < row.size(); ++k) {
      EXPECT_NE(allowed.find(row[k]), npos) << "column " << step.column + k;
      // Rows and columns are visited in rising order, so neighbours in `blocks` can be compared
      // below without sorting.
      if (row[k] == U'█') blocks.emplace_back(step.row, step.column + static_cast<int>(k));
    }
  }
  EXPECT_EQ(firstStroke, 9);
  EXPECT_EQ(lastStroke, 78);
  // The three blocks make one diagonal stroke: one per row, each one column beside the last.
  ASSERT_EQ(blocks.size(), 3u);
  // The direction is left open, but both pairs must share it: columns 40, 41, 42 or 42, 41, 40
  // would pass, while 40, 41, 40 would fail at the second pair.
  const int slant = blocks[1].second - blocks[0].second;
  EXPECT_EQ(std::abs(slant), 1);
  for (int k = 1; k < 3; ++k) {
    EXPECT_EQ(blocks[k].first, blocks[k - 1].first + 1);
    EXPECT_EQ(blocks[k].second - blocks[k - 1].second, slant);
  }
}

TEST(Issue10BannerTest, RowsMixTheNameBlocksAndOutlineStrokes) {
  const auto& steps = issue10Edition().titleSteps;
  const std::u32string name = U"BRUGNAFO";
  const std::u32string strokes = U"─│┌┐└┘├┴";
  std::size_t blockCount = 0;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("banner row " + std::to_string(i + 1));
    const std::u32string row = glyphs(steps[i].text);
    // Asserted so that the fixed positions below, such as index 77 for column 78, mean the same in
    // every row.
    ASSERT_EQ(row.size(), 80u);
    // Each row starts one column further right than the one above, from one leading blank in the
    // first row to six in the last.
    EXPECT_EQ(row.find_first_not_of(U' '), static_cast<std::size_t>(i + 1));
    EXPECT_EQ(row.find_last_not_of(U' '), 77u);  // two blanks at the end
    std::size_t lastLetter = 0;
    // Starts at the row's length, so a row without strokes cannot fail the comparison of letters
    // and strokes after the loop.
    std::size_t firstStroke = row.size();
    std::u32string run;
    // Goes one step past the row, where a blank stands in for the glyph. That closes a run of
    // letters reaching the last column, which would otherwise go unchecked.
    for (std::size_t k = 0; k <= row.size(); ++k) {
      const char32_t glyph = k < row.size() ? row[k] : U' ';
      if (name.find(glyph) != npos) {
        run.push_back(glyph);
        lastLetter = k;
        continue;
      }
      // Every run of letters is a piece of the name.
      if (!run.empty()) {
        // A piece may be cut at either end but must be continuous: "GNAF" passes, while "OB", from
        // two names run together, does not.
        EXPECT_NE(name.find(run), npos) << "column " << k;
      }
      run.clear();
      if (strokes.find(glyph) != npos) firstStroke = std::min(firstStroke, k);
      if (glyph == U'█') ++blockCount;
      EXPECT_TRUE(glyph == U' ' || glyph == U'█' || strokes.find(glyph) != npos)
          << "column " << k + 1;
    }
    // The name fills the left-hand part, the outline strokes the right-hand part.
    EXPECT_LT(lastLetter, firstStroke);
  }
  // Counted over all six rows, since no single row is required to hold a block.
  EXPECT_GT(blockCount, 0u);
  const std::string fifth = steps[4].text;
  EXPECT_NE(fifth.find("BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO"),
            std::string::npos);
  // The lengths add up to a full row: 7 + 26 + 21 + 8 + 18 = 80. The text is checked in the step
  // list because step 17 later covers the first 66 columns of this row, names included, so the
  // finished screen no longer shows them.
  EXPECT_EQ(steps[6].text, std::string(7, ' ') + "BRUGNAFO BRUGNAFO BRUGNAFO" +
                               std::string(21, ' ') + "brugnafo" + std::string(18, ' '));
}

TEST(ColourNumberTest, RoundsHalvesToEven) {
  // The pairs around a half tell this rounding from the usual one: 2.5 goes down to 2 and 3.5 up
  // to 4. At the lower limit -32768.5 rounds to -32768 and is still in range.
  const std::pair<float, int> cases[] = {
      {2.5f, 2},  {3.5f, 4},  {7.5f, 8},   {6.5f, 6},   {0.5f, 0},         {1.5f, 2},
      {7.0f, 7},  {7.49f, 7}, {7.51f, 8},  {-0.5f, 0},  {-1.5f, -2},       {-2.5f, -2},
      {-0.0f, 0}, {0.4f, 0},  {14.6f, 15}, {31.0f, 31}, {32767.4f, 32767}, {-32768.5f, -32768},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(colourNumber(value), expected) << value;
}

TEST(ColourNumberTest, OutsideTheSixteenBitRangeIsAnOverflow) {
  // The limit applies to the rounded number: 32767.5 becomes 32768 and -32768.6 becomes -32769,
  // each one too far. The last two lie beyond `int` as well, where a conversion made before the
  // range check would be undefined behaviour.
  for (float value : {32767.5f, 40000.0f, -32768.6f, -1e30f, 3e38f}) {
    try {
      colourNumber(value);
      // Reached only when nothing was thrown. It records the failure and lets the remaining values
      // run.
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

// Joins glyphs and attributes, so that one string comparison covers both what is shown and its
// colours.
std::string screenText(const ScreenModel& screen) {
  return testing::screenGlyphs(screen) + testing::screenAttrs(screen);
}

// Runs loading and drawing under one `try`, so a test need not say which of them refuses a colour.
// Returns 0 when neither does. The reader keeps its screen after an error, which lets callers
// check how far the drawing got.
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
  // The file has to be on the disk before the slots are loaded, since the drawing works from the
  // loaded state.
  const ScreenModel& draw(const std::string& colourFile) {
    reader.disk.write(kColourSettingsFile, colourFile);
    return draw();
  }
  // Also serves for a reader with no colour file. The result refers to the reader's own screen and
  // changes with it, so a test that needs an earlier picture must copy it.
  const ScreenModel& draw() {
    loadColourSlots(*reader.state);
    showTitleScreen(*reader.state);
    return reader.screen();
  }
  std::string golden(const std::string& kind) const {
    return "title-" + edition().name + "-" + kind + ".txt";
  }

  // GoogleTest builds a new fixture for each test, so no colour file or screen content carries
  // over.
  ReaderFixture reader{GetParam()()};
};

TEST_P(TitleScreenTest, WithoutColourFileEverythingIsSevenOnZero) {
  const ScreenModel& screen = draw();
  // The comparison gives an empty string for a match, so a failure prints what differs.
  EXPECT_EQ(testing::compareWithGolden(screen, golden("default")), "");
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      ASSERT_EQ(screen.at(row, column).attr, makeAttr(7, 0, false)) << row << "," << column;
    }
  }
  // The test writes no settings file itself, so one found here was left by loading or drawing.
  EXPECT_TRUE(reader.disk.exists(kColourSettingsFile));
}

TEST_P(TitleScreenTest, EverySlotSetColoursItsGroup) {
  // By line order, 7.5 lands in slot 8 and is taken as 8, 2.5 in slot 9 as 2, and &H1E in slot 10
  // as 30, which is 14 with blinking.
  EXPECT_EQ(testing::compareWithGolden(draw(kEverySlot), golden("colours")), "");
}

TEST_P(TitleScreenTest, BackgroundSlotLiesBehindTheWholeScreen) {
  // The file ends after the background, so the foregrounds it does not give are expected to stay
  // 7.
  const ScreenModel& screen = draw("1\r\n");
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    for (int column = 1; column <= ScreenModel::Columns; ++column) {
      ASSERT_EQ(screen.at(row, column).attr, makeAttr(7, 1, false)) << row << "," << column;
    }
  }
}

TEST_P(TitleScreenTest, OnlyTheDescriptionChangesWithSlotThree) {
  // A second reader drawn without a colour file gives the glyphs to compare with, showing that a
  // colour changes attributes and no text.
  ReaderFixture plain{edition()};
  loadColourSlots(*plain.state);
  showTitleScreen(*plain.state);
  // The empty lines for slots 0 to 2 are expected to leave the defaults, so 12 reaches slot 3
  // alone.
  const ScreenModel& screen = draw("\r\n\r\n\r\n12\r\n");
  // The three description lines, less what later steps cover (issue10: the fax line's stop).
  const bool issue8 = edition().name == "issue8";
  // Start column 3 plus length less one: 22, 19 and 10 characters end at 24, 21 and 12; 26 and 27
  // end at 28 and 29. The last issue10 line would end at 30, but step 37 writes over that column.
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
  // The fourth line is slot 3, and 32 is one past the highest colour accepted; the three lines
  // before it are valid.
  const std::string colours = "1\r\n14\r\n11\r\n32\r\n";
  reader.disk.write(kColourSettingsFile, colours);
  EXPECT_EQ(errorCodeOf(reader), ErrorCode::IllegalFunctionCall);
  // The same screen as groups 1 and 2 alone draw.
  Edition firstGroups = edition();
  // Cutting from the first slot 3 step to the end leaves just groups 1 and 2, because the list
  // puts them first.
  const auto group3 = std::find_if(firstGroups.titleSteps.begin(), firstGroups.titleSteps.end(),
                                   [](const TitleStep& step) { return step.slot == 3; });
  firstGroups.titleSteps.erase(group3, firstGroups.titleSteps.end());
  ReaderFixture partial{firstGroups};
  partial.disk.write(kColourSettingsFile, colours);
  // The same file with its 32 passes here, as no remaining step uses slot 3. A colour is thus
  // refused when its group is drawn, not when the file is loaded.
  EXPECT_EQ(errorCodeOf(partial), 0);
  EXPECT_EQ(screenText(reader.screen()), screenText(partial.screen()));
  EXPECT_EQ(testing::rowBytes(reader.screen(), 10, 3, 24), std::string(22, ' '));
}

TEST_P(TitleScreenTest, RefusedBackgroundStopsBeforeTheScreenIsCleared) {
  reader.console.putText("before");
  // Taken as a string before the failing call, because the screen itself is live and would then be
  // compared with itself.
  const std::string before = screenText(reader.screen());
  reader.disk.write(kColourSettingsFile, "16\r\n");
  EXPECT_EQ(errorCodeOf(reader), ErrorCode::IllegalFunctionCall);
  EXPECT_EQ(screenText(reader.screen()), before);
}

TEST_P(TitleScreenTest, ColourBeyondSixteenBitsIsAnOverflow) {
  // Unlike 32, which fits in sixteen bits and is refused as a colour, 40000 already fails when
  // turned into a number, hence the different error.
  reader.disk.write(kColourSettingsFile, "0\r\n40000\r\n");
  EXPECT_EQ(errorCodeOf(reader), ErrorCode::Overflow);
}

TEST_P(TitleScreenTest, DrawsWithoutScrollingAndLeavesThePromptOnRowTwentyFive) {
  const ScreenModel& screen = draw();
  // Sends out pending output first, so that a scroll still waiting could not be missed by the next
  // check.
  reader.console.flush();
  EXPECT_TRUE(reader.host.shifts().empty());
  const std::string prompt = edition().titleSteps.back().text;
  const int column = edition().titleSteps.back().column;
  // The prompt ends at 60 + 16 - 1 = 75 in issue8 and at 50 + 28 - 1 = 77 in issue10, short of the
  // edge on the bottom row.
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
  // Thirteen characters from column 68 end exactly at 80, so the text must fill the last column
  // without any of it moving to the next row.
  EXPECT_EQ(testing::rowBytes(reader.screen(), 11, 68, 80), issue8TitleSteps()[40 - 1].text);
}

TEST(Issue10TitleScreenTest, NeverUsesSlotSeven) {
  // Slot 7 holds a colour the console refuses; issue10 has no group 7 to hand it over.
  ReaderFixture reader{issue10Edition()};
  // The eighth line is slot 7. The zeros in the other slots are held to the same golden file as a
  // run with no colour file.
  reader.disk.write(kColourSettingsFile, "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n99\r\n");
  EXPECT_EQ(errorCodeOf(reader), 0);
  EXPECT_EQ(testing::compareWithGolden(reader.screen(), "title-issue10-default.txt"), "");
}

TEST(Issue10TitleScreenTest, LocalTimeGoesToRowTwentyThree) {
  ReaderFixture reader{issue10Edition()};
  loadColourSlots(*reader.state);
  showTitleScreen(*reader.state);
  EXPECT_EQ(testing::rowBytes(reader.screen(), 23, 1, 29), "ITALIAN LOCAL TIME 21pm-9.0am");
  // Columns 67 to 80 stay blank because the text moves as a whole: it is not split at the edge
  // with 14 characters left on row 22.
  EXPECT_EQ(testing::rowBytes(reader.screen(), 22, 67, 80), std::string(14, ' '));
  // Step 17 covers banner row 7 up to column 66; the rest of it is blank up to the frame.
  EXPECT_EQ(testing::rowBytes(reader.screen(), 8, 67, 80), std::string(13, ' ') + toCp437("║"));
}

}  // namespace
}  // namespace brugnafo
