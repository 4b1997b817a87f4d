// The terminal after every way the reader can end or pause, on every screen, and nothing left
// behind.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The title screen's signals and a hang-up there are TerminalLifecycleTest's; these cover the
// error report, the other screens (viewer, menu, the missing-file alarm, the report itself), a
// hang-up on each of them, and a stop with Ctrl-Z and fg under a shell with job control.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"
#include "tests/e2e/TerminalGivenBack.h"

namespace brugnafo::e2e {
namespace {

constexpr double kGoneWithin = 1.0;  // seconds from the signal or key to the reader's end

enum class Screen { Title, Viewer, Menu, MissingFileAlarm, Report };

const char* nameOf(Screen screen) {
  switch (screen) {
    case Screen::Title:
      return "Title";
    case Screen::Viewer:
      return "Viewer";
    case Screen::Menu:
      return "Menu";
    case Screen::MissingFileAlarm:
      return "MissingFileAlarm";
    case Screen::Report:
      return "Report";
  }
  return "";
}

// The row (1-based) that shows `text` from column 1, or 0.
int rowStartingWith(const PtyTerminal& terminal, const std::string& text) {
  const std::vector<std::string> rows = terminal.screenText();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].rfind(text, 0) == 0) return static_cast<int>(i) + 1;
  }
  return 0;
}

constexpr const char* kReport = "Path/File access error in probeLength";
constexpr const char* kReportPrompt = "Hit any key to return to system";

// Issue 10 started in a folder of its own and brought to one of its screens.
class ReaderOnScreen {
 public:
  explicit ReaderOnScreen(Screen screen) {
    if (screen == Screen::Report) {
      std::filesystem::create_directory(directory_.path() / "00");  // a text that is a folder
    } else {
      directory_.write("00", "testo d'apertura\r\n");
    }
    terminal_.start(issue10().path, directory_.path());
    reached_ = terminal_.waitForText(25, issue10().promptColumn, issue10().titlePrompt);
    pid_ = processWorkingIn(directory_.path());
    if (screen == Screen::Title || !reached_) return;
    terminal_.typeText("x");
    if (screen == Screen::Report) {
      reached_ = terminal_.waitFor([&] { return rowStartingWith(terminal_, kReportPrompt) > 0; });
      return;
    }
    reached_ = terminal_.waitForText(1, 1, kViewerTopLine);
    if (screen == Screen::Viewer || !reached_) return;
    terminal_.pressKey(VTERM_KEY_END);
    reached_ = terminal_.waitForText(1, 2, kMenuTopLine);
    if (screen == Screen::Menu || !reached_) return;
    // Letter V names a text that is not in the folder: the notice clears the screen and sounds
    // its alarm of eighteen tones (their timing kept with the sound off) before it says more.
    terminal_.typeText("v");
    reached_ = terminal_.waitFor([&] { return terminal_.rowText(1) == std::string(80, ' '); });
  }

  bool reached() const { return reached_ && pid_ > 0; }
  PtyTerminal& terminal() { return terminal_; }
  int pid() const { return pid_; }

 private:
  ScratchDirectory directory_;
  PtyTerminal terminal_;
  bool reached_ = false;
  int pid_ = 0;
};

struct Ending {
  Screen screen;
  int signal;
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << nameOf(e.screen) << ' ' << strsignal(e.signal);
}

class SignalOnScreenTest : public ::testing::TestWithParam<Ending> {};

TEST_P(SignalOnScreenTest, EndsByTheSignalAndGivesTheTerminalBack) {
  ReaderOnScreen reader(GetParam().screen);
  ASSERT_TRUE(reader.reached());
  kill(reader.pid(), GetParam().signal);
  const auto status = reader.terminal().waitExit(kGoneWithin);
  ASSERT_TRUE(status.has_value()) << "still running a second after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam().signal)
      << "status " << *status;
  EXPECT_TRUE(terminalGivenBack(reader.terminal()));
  EXPECT_EQ(processesInSession(reader.pid()), std::vector<int>{}) << "left behind";
}

std::vector<Ending> endings() {
  std::vector<Ending> all;
  for (Screen screen : {Screen::Viewer, Screen::Menu, Screen::MissingFileAlarm, Screen::Report}) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGSEGV, SIGFPE, SIGBUS}) {
      all.push_back({screen, signal});
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Screens, SignalOnScreenTest, ::testing::ValuesIn(endings()),
                         [](const auto& info) {
                           return std::string(nameOf(info.param.screen)) +
                                  sigabbrev_np(info.param.signal);
                         });

class HangUpOnScreenTest : public ::testing::TestWithParam<Screen> {};

// The terminal window closed: the reader ends at once, whatever it was doing, and leaves no
// process behind (none spinning on a terminal that is gone).
TEST_P(HangUpOnScreenTest, EndsWithinASecondLeavingNothing) {
  ReaderOnScreen reader(GetParam());
  ASSERT_TRUE(reader.reached());
  reader.terminal().hangUp();
  ASSERT_TRUE(reader.terminal().waitExit(kGoneWithin).has_value()) << "still running";
  EXPECT_EQ(processesInSession(reader.pid()), std::vector<int>{}) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(Screens, HangUpOnScreenTest,
                         ::testing::Values(Screen::Title, Screen::Viewer, Screen::Menu,
                                           Screen::MissingFileAlarm, Screen::Report),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

TEST(ErrorReportEndTest, KeyAfterTheReportEndsWithinASecondAndGivesTheTerminalBack) {
  ReaderOnScreen reader(Screen::Report);
  ASSERT_TRUE(reader.reached());
  PtyTerminal& terminal = reader.terminal();
  const int row = rowStartingWith(terminal, kReport);
  ASSERT_GT(row, 0);
  ASSERT_EQ(rowStartingWith(terminal, kReportPrompt), row + 1);
  terminal.typeText(" ");
  const auto status = terminal.waitExit(kGoneWithin);
  ASSERT_TRUE(status.has_value()) << "still running a second after the key";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
  // The report stays in view (one row higher when the shell's line needed a scroll).
  const int after = rowStartingWith(terminal, kReport);
  EXPECT_TRUE(after == row || after == row - 1) << "report on row " << after;
  EXPECT_EQ(rowStartingWith(terminal, kReportPrompt), after + 1);
  EXPECT_EQ(terminal.cursorColumn(), 1);
  EXPECT_TRUE(terminalGivenBack(terminal));
  EXPECT_EQ(processesInSession(reader.pid()), std::vector<int>{}) << "left behind";
}

// ---- Ctrl-Z and fg -------------------------------------------------------------------------

// The reader run from an interactive dash, which gives it a process group of its own in the
// foreground, as a user's shell does; dash leaves the terminal's settings as the job left them.
class JobControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_.write("00", "testo d'apertura\r\n");
    terminal_.start("/bin/dash", directory_.path());
    ASSERT_TRUE(terminal_.waitFor([&] { return terminal_.outputSize() > 0; })) << "no prompt";
    terminal_.typeText(std::string(issue10().path) + "\r");
    ASSERT_TRUE(terminal_.waitForText(25, issue10().promptColumn, issue10().titlePrompt));
  }

  bool rawMode() { return (terminal_.settings().c_lflag & (ECHO | ICANON)) == 0; }

  ScratchDirectory directory_;
  PtyTerminal terminal_;
};

TEST_F(JobControlTest, CtrlZGivesTheTerminalBackAndFgRedrawsAndGoesOn) {
  ASSERT_TRUE(rawMode());
  terminal_.typeBytes("\x1a");  // the terminal's suspend character
  ASSERT_TRUE(terminal_.waitFor([&] {
    for (const std::string& row : terminal_.screenText()) {
      if (row.find("Stopped") != std::string::npos) return true;
    }
    return false;
  })) << "the reader did not stop";
  {
    const termios settings = terminal_.settings();
    EXPECT_TRUE(settings.c_lflag & ECHO);
    EXPECT_TRUE(settings.c_lflag & ICANON);
    EXPECT_TRUE(settings.c_oflag & OPOST);
    EXPECT_TRUE(terminal_.cursorVisible());
    EXPECT_EQ(lastColourChange(terminal_.outputSince(0)), "0");
  }

  const std::size_t beforeResume = terminal_.outputSize();
  terminal_.typeText("fg\r");
  ASSERT_TRUE(terminal_.waitFor([&] { return rawMode(); })) << "no raw mode after fg";
  // The whole screen comes again, whatever the shell wrote over it meanwhile.
  ASSERT_TRUE(terminal_.waitForText(25, issue10().promptColumn, issue10().titlePrompt));
  EXPECT_NE(terminal_.outputSince(beforeResume).find("\x1b[2J"), std::string::npos);
  EXPECT_FALSE(terminal_.cursorVisible());

  terminal_.typeText("x");
  ASSERT_TRUE(terminal_.waitForText(1, 1, kViewerTopLine)) << "no key read after fg";
  terminal_.pressKey(VTERM_KEY_END);
  ASSERT_TRUE(terminal_.waitForText(1, 2, kMenuTopLine));
  terminal_.pressKey(VTERM_KEY_ESCAPE);
  // Off the alternate screen, the closing message stays below the line that started the reader.
  ASSERT_TRUE(terminal_.waitFor([&] { return rowStartingWith(terminal_, kQuitMessage) > 0; }));
  const std::vector<std::string> rows = terminal_.screenText();
  const int quitRow = rowStartingWith(terminal_, kQuitMessage);
  ASSERT_GE(quitRow, 2);
  EXPECT_NE(rows[quitRow - 2].find(issue10().path), std::string::npos) << rows[quitRow - 2];
  EXPECT_FALSE(terminal_.onAltScreen());
  ASSERT_TRUE(terminal_.waitFor([&] { return !rawMode(); }));
  terminal_.typeText("exit\r");
  const auto status = terminal_.waitExit();
  ASSERT_TRUE(status.has_value()) << "the shell did not end";
  EXPECT_TRUE(terminalGivenBack(terminal_));
}

}  // namespace
}  // namespace brugnafo::e2e
