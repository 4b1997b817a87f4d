// A reader's journey through the real binaries in an 80x25 terminal: title, opening text, menu.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"
#include "tests/support/DosText.h"

namespace brugnafo::e2e {
namespace {

// The opening text line `n` (1-based), as UTF-8; the file holds it in CP437.
std::string openingLine(int n) {
  return "Riga " + std::to_string(n) + " del testo d'apertura, inventato: è così.";
}

// The number of glyphs (code points) of UTF-8 text.
int glyphCount(std::string_view utf8) {
  int n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// What row `row` of the viewer shows of the opening text, first page.
std::string viewerRow(int line) {
  const std::string text = openingLine(line);
  return text + std::string(static_cast<std::size_t>(80 - glyphCount(text)), ' ');
}

// An opening text of 30 CP437 lines with CR LF line ends.
std::string openingText() {
  std::string text;
  for (int n = 1; n <= 30; ++n) text += toCp437(openingLine(n)) + "\r\n";
  return text;
}

class ReaderJourneyTest : public ::testing::TestWithParam<EditionBinary> {
 protected:
  void SetUp() override {
    directory_.write("00", openingText());
    terminal_.start(GetParam().path, directory_.path());
    ASSERT_TRUE(terminal_.waitForText(25, GetParam().promptColumn, GetParam().titlePrompt))
        << "no title screen";
  }

  void expectColours(int row, int column, int foreground, int background) {
    const ShownCell c = terminal_.cell(row, column);
    EXPECT_TRUE(showsDosColour(c.foreground, foreground)) << "row " << row << " col " << column;
    EXPECT_TRUE(showsDosColour(c.background, background)) << "row " << row << " col " << column;
  }

  ScratchDirectory directory_;
  PtyTerminal terminal_;
};

TEST_P(ReaderJourneyTest, TitleThenOpeningTextThenMenuThenEsc) {
  terminal_.typeText("x");
  ASSERT_TRUE(terminal_.waitForText(1, 1, kViewerTopLine));
  EXPECT_EQ(terminal_.rowText(2), viewerRow(1));
  EXPECT_EQ(terminal_.rowText(20), viewerRow(19));
  expectColours(1, 1, 7, 1);  // the top line: 7 on 9, background shown modulo 8
  expectColours(2, 1, 7, 0);

  terminal_.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(terminal_.waitForText(1, 2, kMenuTopLine));

  terminal_.pressKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(terminal_.waitForText(1, 1, kQuitMessage));
  const auto status = terminal_.waitExit();
  ASSERT_TRUE(status.has_value()) << "still running after Esc";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;

  // The last screen stays; the shell goes on below it, in a terminal as it was.
  EXPECT_EQ(terminal_.rowText(1), kQuitMessage + std::string(80 - 33, ' '));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(terminal_.rowText(row), std::string(80, ' '));
  EXPECT_EQ(terminal_.cursorRow(), 2);
  EXPECT_EQ(terminal_.cursorColumn(), 1);
  EXPECT_TRUE(terminal_.cursorVisible());
  const termios settings = terminal_.settings();
  EXPECT_TRUE(settings.c_lflag & ECHO);
  EXPECT_TRUE(settings.c_lflag & ICANON);
  EXPECT_TRUE(settings.c_iflag & ICRNL);
  EXPECT_TRUE(settings.c_oflag & OPOST);
  EXPECT_TRUE(terminal_.scrollRegionIsReset());
}

// A one-line move of the viewer writes about one row: the scroll, the new row, the status.
TEST_P(ReaderJourneyTest, DownInTheViewerScrollsTheBandWithAboutOneRowOfOutput) {
  terminal_.typeText("x");
  ASSERT_TRUE(terminal_.waitForText(1, 1, kViewerTopLine));
  // The whole first page, down to the help box's bottom border, is in before counting.
  ASSERT_TRUE(terminal_.waitFor([&] {
    return terminal_.rowText(20) == viewerRow(19) && terminal_.textAt(24, 79, 1) == "┘";
  }));
  const std::size_t before = terminal_.outputSize();
  terminal_.pressKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(terminal_.waitFor([&] {
    return terminal_.rowText(20) == viewerRow(20) && terminal_.textAt(23, 3, 10) == "  0 To  19";
  }));
  for (int row = 2; row <= 20; ++row) {
    EXPECT_EQ(terminal_.rowText(row), viewerRow(row)) << "row " << row;
  }
  EXPECT_LE(terminal_.outputSince(before).size(), 80u + 100u);
}

// F1 arrives as Esc O P: it must not be taken for the Esc that ends the program.
TEST_P(ReaderJourneyTest, FunctionKeyInTheMenuIsNotEsc) {
  terminal_.typeText("x");
  ASSERT_TRUE(terminal_.waitForText(1, 1, kViewerTopLine));
  terminal_.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(terminal_.waitForText(1, 2, kMenuTopLine));
  terminal_.pressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
  terminal_.typeText("v");  // entry 22, whose file is not in the folder
  EXPECT_TRUE(terminal_.waitForText(15, 30, GetParam().missingFilePrompt));
}

INSTANTIATE_TEST_SUITE_P(Editions, ReaderJourneyTest, ::testing::ValuesIn(kEditionBinaries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e
