// The reader's end on a terminal that keeps one screen (GNU screen by default): its last screen
// alone, the shell's prompt under it.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"
#include "tests/e2e/TerminalGivenBack.h"

namespace brugnafo::e2e {
namespace {

constexpr const char* kPrinterPrompt = "Stampante fuori linea  Q=abortisce  R=riprova ";

struct Ending {
  const char* name;
  const EditionBinary& edition;
  const char* printer;  // BRUGNAFO_PRINTER
  // From the viewer to the last key, which ends the reader.
  std::function<bool(PtyTerminal&)> keys;
  const char* lastRow1;  // what row 1 shows at the end, alone on the screen
};

bool quitFromTheMenu(PtyTerminal& terminal) {
  terminal.pressKey(VTERM_KEY_END);
  if (!terminal.waitForText(1, 2, kMenuTopLine)) return false;
  terminal.pressKey(VTERM_KEY_ESCAPE);
  return true;
}

// /dev/full takes no byte: the printer is out of paper (27); a key other than Q or R aborts.
bool abortAtThePrinterFault(PtyTerminal& terminal) {
  terminal.typeText("p");
  if (!terminal.waitForText(25, 1, kPrinterPrompt)) return false;
  terminal.typeText("x");
  return true;
}

const Ending kEndings[] = {
    {"QuitFromTheMenu", kEditionBinaries[1], "", quitFromTheMenu, kQuitMessage},
    {"PrinterFaultAbort", kEditionBinaries[0], "/dev/full", abortAtThePrinterFault,
     "errore numero  27   programma abortito "},
};

void PrintTo(const Ending& ending, std::ostream* os) {
  *os << ending.name;
}

class OneScreenEndTest : public ::testing::TestWithParam<Ending> {};

TEST_P(OneScreenEndTest, LeavesTheLastScreenAloneWithThePromptUnderIt) {
  const Ending& ending = GetParam();
  TerminalOptions options;
  options.altScreen = false;
  options.environment = {std::string("BRUGNAFO_PRINTER=") + ending.printer};
  PtyTerminal terminal(options);
  terminal.showShellOutput("$ reader\r\n");
  ScratchDirectory folder;
  folder.write("00", "testo d'apertura\r\n");
  terminal.start(ending.edition.path, folder.path());
  ASSERT_TRUE(terminal.waitForText(25, ending.edition.promptColumn, ending.edition.titlePrompt));
  terminal.typeText("x");
  ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  ASSERT_TRUE(ending.keys(terminal));
  const auto status = terminal.waitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;

  const std::string message = ending.lastRow1;
  EXPECT_EQ(terminal.rowText(1), message + std::string(80 - message.size(), ' '));
  for (int column = 1; column <= static_cast<int>(message.size()); ++column) {
    const ShownCell cell = terminal.cell(1, column);
    EXPECT_TRUE(showsDosColour(cell.foreground, 7) && showsDosColour(cell.background, 0))
        << "column " << column;
  }
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(terminal.rowText(row), std::string(80, ' ')) << "row " << row;
  }
  EXPECT_EQ(terminal.cursorRow(), 2);
  EXPECT_EQ(terminal.cursorColumn(), 1);
  EXPECT_TRUE(terminalGivenBack(terminal));
}

INSTANTIATE_TEST_SUITE_P(Endings, OneScreenEndTest, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e
