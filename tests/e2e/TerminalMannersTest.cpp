// The reader's manners on a real terminal: the user's screen kept, keys kept as a PC keeps
// them, and the same cells on a terminal without back-colour erase.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Cp437.h"
#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"
#include "tests/e2e/TerminalGivenBack.h"

namespace brugnafo::e2e {
namespace {

constexpr const char* kLettereNotice = "Il file [LETTERE] non è presente sul disco.";

// Bytes the process has read so far (all its reads: while a screen waits, only the terminal's).
long long bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return -1;
}

std::string shortText(int lines) {
  std::string text;
  for (int n = 1; n <= lines; ++n) text += "Riga " + std::to_string(n) + " corta\r\n";
  return text;
}

class MannersTest : public ::testing::Test {
 protected:
  void startReader(TerminalOptions options = {}) {
    terminal_ = std::make_unique<PtyTerminal>(std::move(options));
    if (!shellOutput_.empty()) terminal_->showShellOutput(shellOutput_);
    terminal_->start(issue10().path, directory_.path());
    ASSERT_TRUE(terminal_->waitForText(25, issue10().promptColumn, issue10().titlePrompt));
  }

  void toViewer() {
    terminal_->typeText("x");
    ASSERT_TRUE(terminal_->waitForText(1, 1, kViewerTopLine));
  }

  void toMenu() {
    toViewer();
    terminal_->pressKey(VTERM_KEY_END);
    ASSERT_TRUE(terminal_->waitForText(1, 2, kMenuTopLine));
  }

  ScratchDirectory directory_;
  std::string shellOutput_;
  std::unique_ptr<PtyTerminal> terminal_;
};

// While the reader runs it is on the alternate screen; at its end the user's earlier output is
// where it was, the closing message below it in its colours, and the prompt under that.
TEST_F(MannersTest, EarlierOutputStaysAboveTheClosingMessage) {
  directory_.write("00", shortText(30));
  shellOutput_ = "uscita di prima\r\n$ issue10\r\n";
  startReader();
  EXPECT_TRUE(terminal_->onAltScreen());
  toMenu();
  terminal_->pressKey(VTERM_KEY_ESCAPE);
  const auto status = terminal_->waitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(terminal_->onAltScreen());
  EXPECT_EQ(terminal_->textAt(1, 1, 15), "uscita di prima");
  EXPECT_EQ(terminal_->textAt(2, 1, 9), "$ issue10");
  EXPECT_EQ(terminal_->textAt(3, 1, 33), kQuitMessage);
  const ShownCell message = terminal_->cell(3, 1);
  EXPECT_TRUE(showsDosColour(message.foreground, 7));
  EXPECT_TRUE(showsDosColour(message.background, 0));
  for (int row = 4; row <= 25; ++row) EXPECT_EQ(terminal_->rowText(row), std::string(80, ' '));
  EXPECT_EQ(terminal_->cursorRow(), 4);
  EXPECT_EQ(terminal_->cursorColumn(), 1);
  EXPECT_TRUE(terminalGivenBack(*terminal_));
}

struct SplitArrowCase {
  const char* name;
  const char* escDelay;  // ESCDELAY, milliseconds
  bool readAsArrow;
};

void PrintTo(const SplitArrowCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitArrowTest : public MannersTest, public ::testing::WithParamInterface<SplitArrowCase> {};

// An arrow whose "[B" comes 0.3 s after its Esc, as over a slow link: within the ESCDELAY it is
// still Down (and the menu goes on to take "a"); past it, it is a lone Esc, which ends the menu.
TEST_P(SplitArrowTest, FollowsEscDelay) {
  directory_.write("00", shortText(3));
  TerminalOptions options;
  options.environment = {std::string("ESCDELAY=") + GetParam().escDelay};
  startReader(options);
  toMenu();
  terminal_->typeBytes("\x1b");
  usleep(300000);  // the gap between the two packets
  terminal_->typeBytes("[B");
  if (GetParam().readAsArrow) {
    terminal_->typeText("a");
    EXPECT_TRUE(terminal_->waitForText(1, 1, kLettereNotice)) << terminal_->rowText(1);
    EXPECT_FALSE(terminal_->waitExit(0.2).has_value());
  } else {
    const auto status = terminal_->waitExit();
    ASSERT_TRUE(status.has_value()) << "a lone Esc did not end the menu";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, SplitArrowTest,
                         ::testing::Values(SplitArrowCase{"Within", "1000", true},
                                           SplitArrowCase{"Past", "20", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A key typed while the too-small notice shows is not acted on once the screen is back: "c"
// would open CRONACHE's notice, and then "a" would only close it.
TEST_F(MannersTest, KeysTypedWhileTheSizeNoticeShowsAreNotActedOn) {
  directory_.write("00", shortText(3));
  startReader();
  toMenu();
  terminal_->resize(24, 80);
  ASSERT_TRUE(terminal_->waitForText(1, 1, "BRUGNAFO: allarga il terminale"));
  const long long before = bytesRead(terminal_->pid());
  terminal_->typeText("c");
  ASSERT_TRUE(terminal_->waitFor([&] { return bytesRead(terminal_->pid()) > before; }))
      << "the reader did not read the key";
  terminal_->resize(25, 80);
  ASSERT_TRUE(terminal_->waitForText(1, 2, kMenuTopLine)) << terminal_->rowText(1);
  terminal_->typeText("a");
  EXPECT_TRUE(terminal_->waitForText(1, 1, kLettereNotice)) << terminal_->rowText(1);
}

// Forty Ups at the top of a text, more than the fifteen the buffer keeps: each Up taken sounds
// the bound tone (a tick long) while the rest arrive at once, so keys are dropped with a bell;
// the reader takes End soon after.
TEST_F(MannersTest, KeysPastAFullBufferAreDroppedWithABell) {
  directory_.write("00", shortText(3));
  startReader();
  toViewer();
  const std::size_t before = terminal_->outputSize();
  std::string ups;
  for (int i = 0; i < 40; ++i) ups += "\x1b[A";
  terminal_->typeBytes(ups);
  ASSERT_TRUE(terminal_->waitFor([&] {
    return terminal_->outputSince(before).find('\a') != std::string::npos;
  })) << "no bell for the dropped keys";
  // End may itself find the buffer still full; it is typed again until it is taken.
  bool inMenu = false;
  for (int attempt = 0; attempt < 40 && !inMenu; ++attempt) {
    terminal_->pressKey(VTERM_KEY_END);
    inMenu = terminal_->waitForText(1, 2, kMenuTopLine, 0.5);
  }
  EXPECT_TRUE(inMenu) << "End was never taken";
}

// Ctrl-C ends the reader at once even with the buffer full of keys.
TEST_F(MannersTest, CtrlCEndsAtOnceWhateverIsQueued) {
  directory_.write("00", shortText(3));
  startReader();
  toViewer();
  std::string keys;
  for (int i = 0; i < 40; ++i) keys += "\x1b[B";
  terminal_->typeBytes(keys + "\x03");
  const auto status = terminal_->waitExit(2.0);
  ASSERT_TRUE(status.has_value()) << "still running after Ctrl-C";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << "status " << *status;
  EXPECT_TRUE(terminalGivenBack(*terminal_));
}

// ---- A terminal without back-colour erase ----------------------------------------------------

// Every cell as the user sees it: the glyph, and the colours a blank shows (its background) or
// a glyph shows (both, blink, bold).
std::vector<std::string> seenCells(const PtyTerminal& terminal) {
  std::vector<std::string> cells;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ShownCell c = terminal.cell(row, column);
      std::string seen = std::to_string(static_cast<std::uint32_t>(c.glyph));
      int dosBackground = -1;
      int dosForeground = -1;
      for (int dos = 0; dos < 16; ++dos) {
        if (showsDosColour(c.background, dos)) dosBackground = dos;
        if (showsDosColour(c.foreground, dos)) dosForeground = dos;
      }
      seen += " bg " + std::to_string(dosBackground);
      if (c.glyph != U' ') {
        seen += " fg " + std::to_string(dosForeground) + (c.blink ? " blink" : "") +
                (c.bold ? " bold" : "");
      }
      cells.push_back("row " + std::to_string(row) + " column " + std::to_string(column) + ": " +
                      seen);
    }
  }
  return cells;
}

// The first cell that differs between the two terminals, or an empty text.
std::string firstDifference(const PtyTerminal& a, const PtyTerminal& b) {
  const std::vector<std::string> left = seenCells(a);
  const std::vector<std::string> right = seenCells(b);
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (left[i] != right[i]) return left[i] + " against " + right[i];
  }
  return {};
}

// One journey (title, viewer, Down, Home, menu, a missing-file notice) on xterm-256color, which
// has bce, and on screen-256color, which has not, key for key: at each step both terminals come
// to show the same cells.
TEST(BackColourEraseTest, TerminalWithoutItShowsTheSameCells) {
  ScratchDirectory directory;
  std::string text;
  for (int n = 1; n <= 40; ++n) text += "Riga " + std::to_string(n) + " del testo\r\n";
  directory.write("00", text);
  TerminalOptions withOptions;
  withOptions.term = "xterm-256color";
  TerminalOptions withoutOptions;
  withoutOptions.term = "screen-256color";
  PtyTerminal with(withOptions);
  PtyTerminal without(withoutOptions);
  with.start(issue10().path, directory.path());
  without.start(issue10().path, directory.path());

  struct Step {
    const char* name;
    std::function<void(PtyTerminal&)> keys;
    int row;
    int column;
    std::string text;
  };
  const Step steps[] = {
      {"title", [](PtyTerminal&) {}, 25, issue10().promptColumn, issue10().titlePrompt},
      {"viewer", [](PtyTerminal& t) { t.typeText("x"); }, 1, 1, kViewerTopLine},
      {"down", [](PtyTerminal& t) { t.pressKey(VTERM_KEY_DOWN); }, 2, 1, "Riga 2 "},
      {"home", [](PtyTerminal& t) { t.pressKey(VTERM_KEY_HOME); }, 2, 1, "Riga 1 "},
      {"menu", [](PtyTerminal& t) { t.pressKey(VTERM_KEY_END); }, 1, 2, kMenuTopLine},
      {"notice", [](PtyTerminal& t) { t.typeText("a"); }, 1, 1, kLettereNotice},
  };
  for (const Step& step : steps) {
    step.keys(with);
    step.keys(without);
    ASSERT_TRUE(with.waitForText(step.row, step.column, step.text)) << step.name;
    ASSERT_TRUE(without.waitForText(step.row, step.column, step.text)) << step.name;
    const bool same = with.waitFor([&] {
      without.waitFor([] { return false; }, 0.01);  // reads what the other has written
      return firstDifference(with, without).empty();
    });
    EXPECT_TRUE(same) << step.name << ": " << firstDifference(with, without);
  }
}

}  // namespace
}  // namespace brugnafo::e2e
