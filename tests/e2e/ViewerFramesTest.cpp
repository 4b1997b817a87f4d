// The viewer's frames in a real terminal: the status keeps to its own cells, Home scrolls back.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"

namespace brugnafo::e2e {
namespace {

bool sameCell(const ShownCell& a, const ShownCell& b) {
  return a.glyph == b.glyph && vterm_color_is_equal(&a.foreground, &b.foreground) &&
         vterm_color_is_equal(&a.background, &b.background) && a.blink == b.blink;
}

class ViewerFramesTest : public ::testing::TestWithParam<EditionBinary> {
 protected:
  void open(const std::string& text) {
    directory_.write("00", text);
    terminal_.start(GetParam().path, directory_.path());
    ASSERT_TRUE(terminal_.waitForText(25, GetParam().promptColumn, GetParam().titlePrompt));
    terminal_.typeText("x");
    ASSERT_TRUE(terminal_.waitForText(1, 1, kViewerTopLine));
    ASSERT_NO_FATAL_FAILURE(settle());
  }

  // Waits until the program waits for the next key, and reads what it wrote just before.
  void settle() {
    ASSERT_TRUE(terminal_.waitIdle());
    terminal_.waitFor([] { return false; }, 0.2);
  }

  std::vector<ShownCell> cells(int top, int bottom) const {
    std::vector<ShownCell> out;
    for (int row = top; row <= bottom; ++row) {
      for (int column = 1; column <= 80; ++column) out.push_back(terminal_.cell(row, column));
    }
    return out;
  }

  ScratchDirectory directory_;
  PtyTerminal terminal_;
};

// A form feed in the text clears the help box as it scrolls in; after that, a key that only
// refreshes the status changes rows 21 to 24 in the status's ten cells and nowhere else.
TEST_P(ViewerFramesTest, StatusWritesOnlyItsOwnCellsWhereAFormFeedClearedTheBox) {
  std::string text;
  for (int n = 1; n <= 60; ++n)
    text += (n == 21 ? "\x0cpagina " : "riga ") + std::to_string(n) + "\r\n";
  ASSERT_NO_FATAL_FAILURE(open(text));
  for (int downs = 1; downs <= 6; ++downs) {
    terminal_.pressKey(VTERM_KEY_DOWN);
    ASSERT_NO_FATAL_FAILURE(settle());
    const std::vector<ShownCell> before = cells(21, 24);
    terminal_.typeText("z");
    char status[16];
    std::snprintf(status, sizeof status, "%3d To %3d", downs, downs + 19);
    ASSERT_TRUE(terminal_.waitForText(23, 3, status)) << terminal_.textAt(23, 3, 10);
    ASSERT_NO_FATAL_FAILURE(settle());
    const std::vector<ShownCell> after = cells(21, 24);
    for (int row = 21; row <= 24; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const std::size_t i = static_cast<std::size_t>((row - 21) * 80 + column - 1);
        if (row == 23 && column >= 3 && column <= 12) {
          EXPECT_TRUE(showsDosColour(after[i].background, 1)) << "status at column " << column;
        } else {
          EXPECT_TRUE(sameCell(after[i], before[i]))
              << "after Down " << downs << ": row " << row << " column " << column;
        }
      }
    }
  }
  EXPECT_FALSE(showsDosColour(terminal_.cell(23, 15).background, 1))
      << "the form feed must have cleared the help box for this to show anything";
}

// Home a few lines down scrolls the lines still in view back down and writes only the lines
// that come in: about five rows of output for five lines, and the first page cell by cell.
TEST_P(ViewerFramesTest, HomeAfterFiveDownsScrollsBack) {
  std::string text;
  for (int n = 1; n <= 60; ++n) {
    std::string line =
        "Riga " + std::to_string(n) + " di un testo inventato, piena fino in fondo: ";
    line.resize(80, static_cast<char>('a' + n % 26));
    text += line + "\r\n";
  }
  ASSERT_NO_FATAL_FAILURE(open(text));
  const std::vector<ShownCell> firstPage = cells(1, 25);
  for (int i = 0; i < 5; ++i) terminal_.pressKey(VTERM_KEY_DOWN);
  ASSERT_NO_FATAL_FAILURE(settle());
  const std::size_t before = terminal_.outputSize();
  terminal_.pressKey(VTERM_KEY_HOME);
  ASSERT_NO_FATAL_FAILURE(settle());
  const std::vector<ShownCell> home = cells(1, 25);
  for (std::size_t i = 0; i < home.size(); ++i) {
    ASSERT_TRUE(sameCell(home[i], firstPage[i]))
        << "row " << i / 80 + 1 << " column " << i % 80 + 1;
  }
  EXPECT_LE(terminal_.outputSince(before).size(), 5u * 80u + 60u) << terminal_.outputSince(before);
}

INSTANTIATE_TEST_SUITE_P(Editions, ViewerFramesTest, ::testing::ValuesIn(kEditionBinaries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e
