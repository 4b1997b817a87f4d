// P with no printer: the abort message, then, once the terminal is given back, one line on
// standard error that says how to give the reader a printer.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>
#include <string>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"
#include "tests/e2e/TerminalGivenBack.h"

namespace brugnafo::e2e {
namespace {

constexpr const char* kHint =
    "issue8: no printer to print on: name one in BRUGNAFO_PRINTER (a device, a file, cups or "
    "cups:QUEUE) or make a CUPS queue the default (lpadmin -d QUEUE); see ENVIRONMENT in "
    "issue8(1)\r\n";
constexpr const char* kAbort = "errore numero  68   programma abortito";

struct ReaderRun {
  int status = -1;
  std::string output;  // everything the reader wrote after its viewer showed
  bool givenBack = false;
};

// Runs issue8 with `printer` in BRUGNAFO_PRINTER, opens the first text and lets `keys` type.
ReaderRun runIssue8(const std::string& printer, const std::function<void(PtyTerminal&)>& keys) {
  TerminalOptions options;
  options.environment = {"BRUGNAFO_PRINTER=" + printer};
  PtyTerminal terminal(options);
  ScratchDirectory folder;
  folder.write("00", "testo\r\n");
  terminal.start(kEditionBinaries[0].path, folder.path());
  ReaderRun run;
  if (!terminal.waitForText(25, kEditionBinaries[0].promptColumn,
                            kEditionBinaries[0].titlePrompt)) {
    return run;
  }
  terminal.typeText("x");
  if (!terminal.waitForText(1, 1, kViewerTopLine)) return run;
  const std::size_t before = terminal.outputSize();
  keys(terminal);
  const auto status = terminal.waitExit();
  if (status && WIFEXITED(*status)) run.status = WEXITSTATUS(*status);
  run.output = terminal.outputSince(before);
  run.givenBack = terminalGivenBack(terminal);
  return run;
}

// The reader's own terminal is never a printer, so P finds none on any machine.
TEST(NoPrinterHintTest, ComesOnceAfterTheTerminalIsGivenBack) {
  const ReaderRun run =
      runIssue8("/dev/tty", [](PtyTerminal& terminal) { terminal.typeText("p"); });
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.givenBack);
  const std::size_t hint = run.output.find(kHint);
  ASSERT_NE(hint, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(kHint, hint + 1), std::string::npos) << "said twice";
  // After the last screen, written back on the normal screen, and after the cursor is shown:
  // the hint is the last thing written.
  EXPECT_LT(run.output.rfind(kAbort), hint);
  EXPECT_LT(run.output.rfind("\x1b[?25h"), hint);
  EXPECT_EQ(hint + std::string(kHint).size(), run.output.size());
}

TEST(NoPrinterHintTest, NotSaidWhenTheRunEndsAnotherWay) {
  const ReaderRun run = runIssue8("/dev/tty", [](PtyTerminal& terminal) {
    terminal.pressKey(VTERM_KEY_END);
    if (terminal.waitForText(1, 2, kMenuTopLine)) terminal.pressKey(VTERM_KEY_ESCAPE);
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.givenBack);
  EXPECT_NE(run.output.find("Programma terminato regolarmente"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("BRUGNAFO_PRINTER"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace brugnafo::e2e
