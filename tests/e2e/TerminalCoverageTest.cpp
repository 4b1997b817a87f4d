// One reader's journey for each kind of terminal people use: the colours each TERM gets (direct,
// 16 or 8 with bold for bright), blink, the glyphs, and the keys as that terminal sends them.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"
#include "tests/support/DosText.h"

namespace brugnafo::e2e {
namespace {

enum class Colours { Direct, Sixteen, EightWithBold };

struct TerminalKind {
  const char* name;
  const char* term;
  const char* colorterm;
  Colours colours;
  // The key strings of the terminal, as its terminfo entry gives them (kcud1, khome, kend).
  const char* down;
  const char* home;
  const char* end;
};

void PrintTo(const TerminalKind& kind, std::ostream* os) {
  *os << kind.name;
}

// Title colours: background 1, and among the foregrounds brown (slot 3), bright red (slot 6)
// and blinking yellow (slot 10, 30 = 14 + 16).
constexpr const char* kColourSettings =
    "1\r\n14\r\n11\r\n6\r\n7\r\n3\r\n12\r\n2\r\n15\r\n10\r\n30\r\n";

std::string openingLine(int n) {
  return "Riga " + std::to_string(n) + " è più lunga così";
}

std::string openingText() {
  std::string text;
  for (int n = 1; n <= 30; ++n) text += toCp437(openingLine(n)) + "\r\n";
  return text;
}

class TerminalCoverageTest : public ::testing::TestWithParam<TerminalKind> {
 protected:
  TerminalCoverageTest() : terminal_(options()) {
    directory_.write("00", openingText());
    directory_.write("brucolor.xam", kColourSettings);
  }

  static TerminalOptions options() {
    TerminalOptions o;
    o.term = GetParam().term;
    o.colorterm = GetParam().colorterm;
    return o;
  }

  // The cell's glyph, colours and blink, in the way this kind of terminal shows colours. A
  // blank shows only its background, so that is all a blank is checked for.
  void expectCell(int row, int column, char32_t glyph, int foreground, int background,
                  bool blink = false) {
    SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
    const ShownCell c = terminal_.cell(row, column);
    EXPECT_EQ(static_cast<std::uint32_t>(c.glyph), static_cast<std::uint32_t>(glyph));
    if (glyph == U' ') {
      EXPECT_TRUE(showsDosColour(c.background, background)) << "background " << background;
      return;
    }
    EXPECT_TRUE(showsDosColour(c.foreground, foreground)) << "foreground " << foreground;
    EXPECT_TRUE(showsDosColour(c.background, background)) << "background " << background;
    EXPECT_EQ(c.blink, blink);
    switch (GetParam().colours) {
      case Colours::Direct:
        EXPECT_TRUE(VTERM_COLOR_IS_RGB(&c.foreground) && VTERM_COLOR_IS_RGB(&c.background));
        break;
      case Colours::Sixteen:
        EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&c.foreground) && VTERM_COLOR_IS_INDEXED(&c.background));
        EXPECT_FALSE(c.bold);
        break;
      case Colours::EightWithBold:
        EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&c.foreground) && VTERM_COLOR_IS_INDEXED(&c.background));
        EXPECT_EQ(c.bold, foreground >= 8) << "bright colours are bold here";
        break;
    }
  }

  ScratchDirectory directory_;
  PtyTerminal terminal_;
};

TEST_P(TerminalCoverageTest, TitleViewerMenuAndEscShowRightOnThisTerminal) {
  const EditionBinary& issue8 = kEditionBinaries[0];
  terminal_.start(issue8.path, directory_.path());
  ASSERT_TRUE(terminal_.waitForText(25, 60, "[Batti un tasto]")) << "no title screen";
  expectCell(1, 1, U' ', 14, 1);    // cleared in the banner's colours
  expectCell(10, 3, U'B', 6, 1);    // the description, in brown
  expectCell(12, 54, U'E', 12, 1);  // a consultant's name, bright red
  expectCell(25, 60, U'[', 14, 1, true);
  expectCell(9, 1, U'│', 11, 1);

  terminal_.typeText("x");
  ASSERT_TRUE(terminal_.waitForText(1, 1, "Funzione di visualizzazione testi ASCII"));
  EXPECT_EQ(terminal_.textAt(2, 1, 20), "Riga 1 è più lunga c");
  expectCell(2, 8, U'è', 7, 0);
  expectCell(21, 1, U'┌', 7, 1);

  terminal_.typeBytes(GetParam().down);
  ASSERT_TRUE(terminal_.waitForText(2, 1, "Riga 2 ")) << "Down did not scroll";
  ASSERT_TRUE(terminal_.waitForText(23, 3, "  0 To  19"));
  EXPECT_EQ(terminal_.textAt(20, 1, 8), "Riga 20 ");

  terminal_.typeBytes(GetParam().home);
  ASSERT_TRUE(terminal_.waitForText(2, 1, "Riga 1 ")) << "Home did not show the top";
  EXPECT_EQ(terminal_.textAt(23, 3, 10), std::string(10, ' '));

  terminal_.typeBytes(GetParam().end);
  ASSERT_TRUE(terminal_.waitForText(1, 2, "║ ║ BRUGNAFO")) << "End did not leave the viewer";
  expectCell(2, 1, U'═', 7, 1);
  expectCell(4, 6, U'A', 7, 1);
  expectCell(4, 8, U'P', 15, 1);  // the titles, bright white

  terminal_.typeBytes("\x1b");
  ASSERT_TRUE(terminal_.waitForText(1, 1, "Programma terminato regolarmente"));
  const auto status = terminal_.waitExit();
  ASSERT_TRUE(status.has_value()) << "still running after Esc";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalCoverageTest,
    ::testing::Values(
        TerminalKind{"XtermTrueColour", "xterm-256color", "truecolor", Colours::Direct, "\x1bOB",
                     "\x1bOH", "\x1bOF"},
        TerminalKind{"Xterm256", "xterm-256color", "", Colours::Sixteen, "\x1bOB", "\x1bOH",
                     "\x1bOF"},
        TerminalKind{"Xterm8", "xterm", "", Colours::EightWithBold, "\x1bOB", "\x1bOH", "\x1bOF"},
        TerminalKind{"Tmux", "tmux-256color", "", Colours::Sixteen, "\x1bOB", "\x1b[1~", "\x1b[4~"},
        TerminalKind{"Screen", "screen-256color", "", Colours::Sixteen, "\x1bOB", "\x1b[1~",
                     "\x1b[4~"},
        TerminalKind{"LinuxConsole", "linux", "", Colours::EightWithBold, "\x1b[B", "\x1b[1~",
                     "\x1b[4~"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e
