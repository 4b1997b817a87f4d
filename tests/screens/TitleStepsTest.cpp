// The title screens' step lists: both held against their tables, the texts given by role, and
// the banner rules of each edition.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editions/Editions.h"
#include "editions/issue10/Issue10Data.h"
#include "editions/issue8/Issue8Data.h"
#include "platform/Cp437.h"
#include "tests/support/DosText.h"

namespace brugnafo {
namespace {

// One row of an edition's step table; `text` is null where the table gives only a role.
struct StepRow {
  // Number of the colour slot the step draws with; steps sharing a number form a group.
  int slot;
  int row;
  int column;
  // Counted in CP437 bytes, one for each character, not in the UTF-8 bytes of `text`: "grafica e
  // attualità" is 19 here, though its UTF-8 form takes 20.
  int length;
  bool endsLine;
  // UTF-8, converted with toCp437 before it is compared. The pointer owns nothing, so it has to
  // come from a literal or from one of the constant strings of this namespace; the c_str() of a
  // local string would dangle once the table is returned.
  const char* text;
};

constexpr bool Y = true;
constexpr bool N = false;

// Used by two frame steps, which draw the same 80 characters on row 9.
const std::string kFrameRule =
    "│           ╚══════════════╤═══════════════════════════════════════════════════╝";

// The steps the two editions share: the banner's blank rows aside, the frame of group 2.
std::vector<StepRow> frameRows() {
  // These are steps 9 to 31 of both editions. The left part runs down to row 13, then the list
  // goes back up to row 2 for the right-hand edge and ends with the rule of row 9 once more. Steps
  // are compared by position, so this order is part of what is tested.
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
const std::string kBlanks83(83, ' ');
// From column 2, the 77 hyphens end in column 78.
const std::string kHyphens(77, '-');

// 8 banner steps, 23 frame steps and 31 others make 62. A row added or removed here shifts the
// numbers of all later steps, which RoleTextsKeepTheirShapes uses to find its texts.
std::vector<StepRow> issue8Table() {
  std::vector<StepRow> rows = {
      {1, 2, 2, 79, Y, nullptr},           {1, 3, 1, 80, Y, nullptr},
      {1, 4, 1, 80, Y, nullptr},           {1, 5, 2, 79, Y, nullptr},
      {1, 6, 2, 79, Y, nullptr},           {1, 7, 2, 79, Y, nullptr},
      {1, 8, 1, 80, Y, kBlanks80.c_str()}, {1, 9, 1, 83, Y, kBlanks83.c_str()},
  };
  // Kept in a variable because begin() and end() must belong to the same vector; two calls of
  // frameRows() would give iterators into different ones.
  const auto frame = frameRows();
  rows.insert(rows.end(), frame.begin(), frame.end());
  // The list starts at step 32. Groups do not follow slot order throughout: slot 6 is drawn before
  // slot 5.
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

// 8 banner steps, 23 frame steps and 22 others make 53. There is no group 7, whose nine steps in
// issue8 put the later groups nine numbers further on there.
std::vector<StepRow> issue10Table() {
  std::vector<StepRow> rows = {
      {1, 2, 1, 80, Y, nullptr}, {1, 3, 1, 80, Y, nullptr},           {1, 4, 1, 80, Y, nullptr},
      {1, 5, 1, 80, Y, nullptr}, {1, 6, 1, 80, Y, nullptr},           {1, 7, 1, 80, Y, nullptr},
      {1, 8, 1, 80, Y, nullptr}, {1, 9, 1, 83, Y, kBlanks83.c_str()},
  };
  const auto frame = frameRows();
  rows.insert(rows.end(), frame.begin(), frame.end());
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

// An edition paired with the function that builds its table. The table is built only when a test
// calls it, after the constant strings its rows point into have been initialised.
struct EditionCase {
  const Edition& (*edition)();
  std::vector<StepRow> (*table)();
  // Stated apart from the table, so that a row lost from the table is noticed as such before the
  // edition's steps are compared with it.
  std::size_t stepCount;
};

// GoogleTest finds this through the namespace of EditionCase and prints the edition's name for the
// parameter; without it the failure message would show raw bytes.
void PrintTo(const EditionCase& c, std::ostream* os) {
  *os << c.edition().name;
}

class TitleStepsTest : public ::testing::TestWithParam<EditionCase> {};

TEST_P(TitleStepsTest, MatchTheTable) {
  const auto& steps = GetParam().edition().titleSteps;
  const auto table = GetParam().table();
  // Both size checks are fatal because the loop below indexes the two lists with one counter.
  ASSERT_EQ(table.size(), GetParam().stepCount);
  ASSERT_EQ(steps.size(), table.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Reported numbers count from 1, so index 31 appears as step 32.
    SCOPED_TRACE("step " + std::to_string(i + 1));
    EXPECT_EQ(steps[i].slot, table[i].slot);
    EXPECT_EQ(steps[i].row, table[i].row);
    EXPECT_EQ(steps[i].column, table[i].column);
    EXPECT_EQ(steps[i].text.size(), static_cast<std::size_t>(table[i].length));
    EXPECT_EQ(steps[i].endsLine, table[i].endsLine);
    // A row without text still has its position, length and flag checked above; the shape of
    // several such texts is tested separately below.
    if (table[i].text) {
      EXPECT_EQ(steps[i].text, toCp437(table[i].text));
    }
  }
}

// The texts given only by role are the edition's own, but keep to their shapes.
TEST_P(TitleStepsTest, RoleTextsKeepTheirShapes) {
  const auto& steps = GetParam().edition().titleSteps;
  // The step count tells the editions apart: 62 is issue8, and 53 is issue10.
  const bool issue8 = steps.size() == 62;
  const auto at = [&](int number) { return steps[number - 1].text; };
  // Step 35 is the first of group 4 in both editions, since 8 banner, 23 frame and 3 description
  // steps come before it.
  const std::string address = at(35);
  EXPECT_EQ(address.back(), '.');
  const std::string modem = at(issue8 ? 53 : 44);
  // With a start position of 0, rfind can match only at the beginning, so this tests a prefix
  // without searching the rest of the text.
  EXPECT_EQ(modem.rfind("consulenze modem:", 0), 0u);
  const std::string disk = at(issue8 ? 54 : 45);
  EXPECT_EQ(disk.rfind("Floppy Disk:", 0), 0u);
  if (issue8) {
    // This check and the next together fix the padding at exactly nine blanks: the last nine
    // characters are blank and the tenth from the end is not.
    EXPECT_EQ(modem.substr(modem.size() - 9), std::string(9, ' '));
    EXPECT_NE(modem[modem.size() - 10], ' ');
    const std::string place = at(55);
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
    const std::string name = at(number);
    // Only the letters a to z count as lower case, so digits, blanks and accented CP437 bytes do
    // not affect the result.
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
  std::u32string out;
  // The byte must be unsigned: line-drawing characters lie above 0x7f and would be negative where
  // char is signed. One glyph comes out for each byte, so an index in the result is also an offset
  // from the step's column.
  for (unsigned char byte : cp437) out.push_back(cp437Glyph(byte));
  return out;
}

constexpr auto npos = std::u32string::npos;

TEST(Issue8BannerTest, OutlineRowsKeepTheirBlanksCharactersAndColumns) {
  const auto& steps = issue8Edition().titleSteps;
  const std::u32string allowed = U" ─│┌┐└┘├┤┴█";
  // Blanks before the first stroke, by banner row. Row 2 starts in column 1, so its 8 blanks put
  // the stroke in column 9; the fourth starts in column 2 and reaches the same column with 7.
  const std::size_t leading[] = {27, 8, 14, 7, 7, 17};
  const std::size_t trailing[] = {7, 2, 2, 2, 2, 2};
  // Both start values lie outside columns 1 to 80, so the first row replaces them.
  int firstStroke = 81;
  int lastStroke = 0;
  std::vector<std::pair<int, int>> blocks;  // row, column
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("banner row " + std::to_string(i + 1));
    const TitleStep& step = steps[i];
    const std::u32string row = glyphs(step.text);
    // Rows of 79 characters start in column 2 and those of 80 in column 1, so each ends in column
    // 80.
    EXPECT_EQ(step.column + static_cast<int>(row.size()) - 1, 80);
    const std::size_t first = row.find_first_not_of(U' ');
    const std::size_t last = row.find_last_not_of(U' ');
    EXPECT_EQ(first, leading[i]);
    // For the first row, 79 characters with the last stroke at index 71 leave 79 - 1 - 71 = 7
    // blanks.
    EXPECT_EQ(row.size() - 1 - last, trailing[i]);
    firstStroke = std::min(firstStroke, step.column + static_cast<int>(first));
    lastStroke = std::max(lastStroke, step.column + static_cast<int>(last));
    for (std::size_t k = 0; k < row.size(); ++k) {
      EXPECT_NE(allowed.find(row[k]), npos) << "column " << step.column + k;
      if (row[k] == U'█') blocks.emplace_back(step.row, step.column + static_cast<int>(k));
    }
  }
  EXPECT_EQ(firstStroke, 9);
  EXPECT_EQ(lastStroke, 78);
  // The three blocks make one diagonal stroke: one per row, each one column beside the last.
  ASSERT_EQ(blocks.size(), 3u);
  // The first pair sets the direction, +1 or -1, and the loop holds the next pair to it: columns
  // 40, 41, 42 pass, while 40, 41, 40 fail.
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
    ASSERT_EQ(row.size(), 80u);
    // Each row starts one column further right than the one above, from column 2 in the first to
    // column 7 in the sixth.
    EXPECT_EQ(row.find_first_not_of(U' '), static_cast<std::size_t>(i + 1));
    EXPECT_EQ(row.find_last_not_of(U' '), 77u);  // two blanks at the end
    std::size_t lastLetter = 0;
    // Starting past the end means that a row without strokes still passes the comparison with the
    // last letter.
    std::size_t firstStroke = row.size();
    std::u32string run;
    // Goes one place past the end, where a blank is assumed, so that a run of letters reaching the
    // end of the row would be checked too.
    for (std::size_t k = 0; k <= row.size(); ++k) {
      const char32_t glyph = k < row.size() ? row[k] : U' ';
      if (name.find(glyph) != npos) {
        run.push_back(glyph);
        lastLetter = k;
        continue;
      }
      // Every run of letters is a piece of the name.
      if (!run.empty()) {
        // A run has to be a connected part of the name: "UGNA" passes, but "OB" fails, so two
        // copies of the name need something between them.
        EXPECT_NE(name.find(run), npos) << "column " << k;
      }
      run.clear();
      if (strokes.find(glyph) != npos) firstStroke = std::min(firstStroke, k);
      // Counted over all six rows, because no single row is required to hold a block.
      if (glyph == U'█') ++blockCount;
      EXPECT_TRUE(glyph == U' ' || glyph == U'█' || strokes.find(glyph) != npos)
          << "column " << k + 1;
    }
    // The name fills the left-hand part, the outline strokes the right-hand part.
    EXPECT_LT(lastLetter, firstStroke);
  }
  EXPECT_GT(blockCount, 0u);
  const std::string fifth = steps[4].text;
  EXPECT_NE(fifth.find("BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO BRUGNAFO"),
            std::string::npos);
  // The seventh row lies outside the loop, whose rules admit no lower-case letters, and is given
  // whole: 7 + 26 + 21 + 8 + 18 = 80 characters.
  EXPECT_EQ(steps[6].text, std::string(7, ' ') + "BRUGNAFO BRUGNAFO BRUGNAFO" +
                               std::string(21, ' ') + "brugnafo" + std::string(18, ' '));
}

}  // namespace
}  // namespace brugnafo
