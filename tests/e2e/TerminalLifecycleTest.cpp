// The terminal around the program: no terminal, unusable terminals, signals, hang-up, resizing.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"

namespace brugnafo::e2e {
namespace {

// `status` is the raw word from waitpid(), to be taken apart with WIFEXITED and WEXITSTATUS, not
// an exit code. The -1 it starts with has its low seven bits set, so WIFEXITED is false for it and
// a run whose pipes could not be made does not pass for an ordinary exit.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with standard input, output and error on pipes, no terminal anywhere.
RunResult runWithoutTerminal(const char* program) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child keeps only descriptors 0 to 2. A copy of in[1] left here would keep its own
    // standard input from ever reaching end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    setsid();  // no controlling terminal either
    // With a known TERM the refusal cannot be blamed on the terminal type, which has its own tests
    // below.
    setenv("TERM", "xterm-256color", 1);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  RunResult result;
  // Both pipes are watched together, so the child cannot block on a full one while the parent
  // waits for the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  // The limit of 10 seconds is for each wait without output or hang-up, not for the whole run.
  while (open > 0 && poll(fds, 2, 10000) > 0) {
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets `revents`, so a closed pipe gets to read(), which returns 0 and
      // retires it below.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll() passes over negative descriptors, so the finished pipe keeps its slot and index 0
        // still means standard output.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  // Held open until now so that the reader's input was silent rather than at end of file: it had
  // to give up for want of a terminal, not of input.
  close(in[1]);
  // A descriptor is still open here only when poll() timed out or failed.
  for (const pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  waitpid(pid, &result.status, 0);
  return result;
}

class WithoutTerminalTest : public ::testing::TestWithParam<EditionBinary> {};

TEST_P(WithoutTerminalTest, SaysWhyOnStderrAndEndsWithAnError) {
  const RunResult result = runWithoutTerminal(GetParam().path);
  EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) != 0)
      << "status " << result.status;
  EXPECT_NE(result.err.find("terminal"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");  // not one escape sequence into a file or pipe
}

INSTANTIATE_TEST_SUITE_P(Editions, WithoutTerminalTest, ::testing::ValuesIn(kEditionBinaries),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnusableTerminal {
  const char* name;
  const char* term;  // "" leaves TERM unset
  const char* reason;
};

void PrintTo(const UnusableTerminal& c, std::ostream* os) {
  *os << c.name;
}

class UnusableTerminalTest : public ::testing::TestWithParam<UnusableTerminal> {};

TEST_P(UnusableTerminalTest, SaysWhyAndEndsWithAnError) {
  ScratchDirectory directory;
  TerminalOptions options;
  options.term = GetParam().term;
  PtyTerminal terminal(options);
  // The reader has a real terminal here, and only TERM makes it unusable, so the message is looked
  // for on the screen instead of in a pipe.
  terminal.start(issue10().path, directory.path());
  const auto status = terminal.waitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "status " << *status;
  EXPECT_NE(terminal.rowText(1).find(GetParam().reason), std::string::npos) << terminal.rowText(1);
  // A refusal must leave echo on too, or the shell that follows would not show what is typed.
  EXPECT_TRUE(terminal.settings().c_lflag & ECHO);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, UnusableTerminalTest,
    ::testing::Values(UnusableTerminal{"Dumb", "dumb", "cannot place the cursor"},
                      UnusableTerminal{"Unknown", "no-such-terminal-type", "unknown to terminfo"},
                      UnusableTerminal{"Unset", "", "TERM is not set"},
                      UnusableTerminal{"NotAnsi", "vt52", "ANSI"}),
    [](const auto& info) { return std::string(info.param.name); });

// A running program on the title screen, in a scratch folder with nothing in it.
class RunningProgramTest : public ::testing::Test {
 protected:
  // The terminal is made here and not with the fixture, because some tests choose its options
  // first, such as a height of 24 rows.
  void start(TerminalOptions options = {}) {
    terminal_ = std::make_unique<PtyTerminal>(options);
    terminal_->start(issue10().path, directory_.path());
  }
  // Tests wait for this before they send a signal or a key, so that it meets a program that has
  // already drawn its screen and not one still starting.
  bool titleShown() {
    return terminal_->waitForText(25, issue10().promptColumn, issue10().titlePrompt);
  }
  void expectTerminalGivenBack() {
    EXPECT_TRUE(terminal_->cursorVisible());
    const termios settings = terminal_->settings();
    EXPECT_TRUE(settings.c_lflag & ECHO);
    EXPECT_TRUE(settings.c_lflag & ICANON);
    EXPECT_TRUE(settings.c_iflag & ICRNL);
    EXPECT_TRUE(settings.c_oflag & OPOST);
    EXPECT_TRUE(terminal_->scrollRegionIsReset());
  }

  // Declared before `terminal_` and so destroyed after it: the folder outlives the terminal whose
  // program works in it.
  ScratchDirectory directory_;
  std::unique_ptr<PtyTerminal> terminal_;
};

struct Interruption {
  const char* name;
  int signal;
  const char* typed;  // sent through the terminal's line discipline; null: kill()
};

void PrintTo(const Interruption& c, std::ostream* os) {
  *os << c.name;
}

// The parameter comes from WithParamInterface because RunningProgramTest already derives from
// Test; TestWithParam would bring in a second Test base.
class InterruptionTest : public RunningProgramTest,
                         public ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptionTest, GivesTheTerminalBackAndEndsByTheSignal) {
  start();
  ASSERT_TRUE(titleShown());
  const std::vector<std::string> screen = terminal_->screenText();
  if (GetParam().typed) {
    // The control character becomes a signal only if the terminal still has ISIG set while the
    // reader runs, so this path tests the reader's terminal settings as well as its handler.
    terminal_->typeBytes(GetParam().typed);
  } else {
    terminal_->sendSignal(GetParam().signal);
  }
  const auto status = terminal_->waitExit(1.0);
  ASSERT_TRUE(status.has_value()) << "still running a second after the signal";
  // The process must die of the signal itself and not exit with a number of its own, so that a
  // shell can tell what ended it.
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam().signal)
      << "status " << *status;
  // The last screen stays in view; as it fills row 25, it scrolls up once for the shell.
  std::vector<std::string> scrolled(screen.begin() + 1, screen.end());
  // Old row 2 is now row 1, old row 25 is row 24, and the new row 25 is blank with the cursor at
  // its start.
  scrolled.emplace_back(80, ' ');
  EXPECT_EQ(terminal_->screenText(), scrolled);
  EXPECT_EQ(terminal_->cursorRow(), 25);
  EXPECT_EQ(terminal_->cursorColumn(), 1);
  expectTerminalGivenBack();
}

// Every signal whose default action ends the process.
std::vector<Interruption> interruptions() {
  // SIGINT is here twice, once sent by kill() and once typed. SIGKILL is absent because no program
  // can catch it, and SIGPIPE and SIGXFSZ have their own test below. The names become part of the
  // test names, so they must be unique and hold only letters, digits or underscores.
  return {Interruption{"Term", SIGTERM, nullptr},
          Interruption{"Hup", SIGHUP, nullptr},
          Interruption{"Int", SIGINT, nullptr},
          Interruption{"CtrlC", SIGINT, "\x03"},
          Interruption{"CtrlBackslash", SIGQUIT, "\x1c"},
          Interruption{"Segv", SIGSEGV, nullptr},
          Interruption{"Abrt", SIGABRT, nullptr},
          Interruption{"Bus", SIGBUS, nullptr},
          Interruption{"Fpe", SIGFPE, nullptr},
          Interruption{"Ill", SIGILL, nullptr},
          Interruption{"Trap", SIGTRAP, nullptr},
          Interruption{"Sys", SIGSYS, nullptr},
          Interruption{"Xcpu", SIGXCPU, nullptr},
          Interruption{"Usr1", SIGUSR1, nullptr},
          Interruption{"Usr2", SIGUSR2, nullptr},
          Interruption{"Alrm", SIGALRM, nullptr},
          Interruption{"Vtalrm", SIGVTALRM, nullptr},
          Interruption{"Prof", SIGPROF, nullptr},
          Interruption{"Io", SIGIO, nullptr},
          Interruption{"Pwr", SIGPWR, nullptr},
          Interruption{"Stkflt", SIGSTKFLT, nullptr},
          Interruption{"RtMin", SIGRTMIN, nullptr},
          Interruption{"RtMid", SIGRTMIN + 7, nullptr},
          Interruption{"RtMax", SIGRTMAX, nullptr}};
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptionTest, ::testing::ValuesIn(interruptions()),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGPIPE and SIGXFSZ are ignored: a write into a closed pipe or past the file size limit fails
// with an error its caller reports, and the program goes on.
TEST_F(RunningProgramTest, PipeAndFileSizeSignalsAreIgnored) {
  start();
  ASSERT_TRUE(titleShown());
  terminal_->sendSignal(SIGPIPE);
  terminal_->sendSignal(SIGXFSZ);
  terminal_->typeText("x");
  // The scratch folder is empty, so the key leads to this message about the missing file. Seeing
  // it shows that the program still handles input after both signals.
  EXPECT_TRUE(terminal_->waitForText(1, 1, "Il file [00] non è presente sul disco."))
      << "the reader did not go on";
  EXPECT_FALSE(terminal_->waitExit(0.1).has_value());
}

// The system call the process is in, or -1 (see proc(5), /proc/<pid>/syscall).
long currentSystemCall(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  file >> number;
  return number;
}

// A second Ctrl-C while the first gives the terminal back must not cut that short. With the
// terminal's output stopped the restore waits on it (in poll(), where the program otherwise
// waits in ppoll()), so the second comes in the middle of the restore for certain.
TEST_F(RunningProgramTest, SecondCtrlCDuringTheRestoreDoesNotCutItShort) {
  start();
  ASSERT_TRUE(titleShown());
  // A descriptor of the test's own on the reader's side of the terminal, needed because tcflow()
  // acts on that side.
  const int slave = terminal_->openSlave();
  ASSERT_GE(slave, 0);
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);
  terminal_->typeBytes("\x03");
  const bool restoring =
      terminal_->waitFor([&] { return currentSystemCall(terminal_->pid()) == SYS_poll; });
  // Sent even if the wait above failed; `restoring` is checked only after the clean-up, so a
  // failed assertion does not leave the slave open or the output stopped.
  terminal_->typeBytes("\x03");
  // Output is still stopped during this wait, so the program has to give up on the terminal by
  // itself; resuming first would let the restore finish the easy way.
  const auto status = terminal_->waitExit(5.0);
  tcflow(slave, TCOON);
  close(slave);
  ASSERT_TRUE(restoring) << "the restore never waited on the stalled terminal";
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << "status " << *status;
  // Only the settings are checked. The cursor and the scrolling region are put back by escape
  // sequences, which need the output that was stopped.
  const termios settings = terminal_->settings();
  EXPECT_TRUE(settings.c_lflag & ECHO);
  EXPECT_TRUE(settings.c_lflag & ICANON);
}

// Two Ctrl-Cs typed together on a terminal that takes output: given back whole.
TEST_F(RunningProgramTest, TwoCtrlCsTogetherGiveTheTerminalBack) {
  start();
  ASSERT_TRUE(titleShown());
  terminal_->typeBytes("\x03\x03");
  const auto status = terminal_->waitExit(2.0);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << "status " << *status;
  // Output was never stopped here, so the full check applies, cursor and scrolling region
  // included.
  expectTerminalGivenBack();
}

// A terminal that takes no more output (output stopped, as by a stalled link) does not keep an
// ending signal from ending the program; the settings are still put back.
TEST_F(RunningProgramTest, StalledTerminalDoesNotHoldBackAnEndingSignal) {
  start();
  ASSERT_TRUE(titleShown());
  const int slave = terminal_->openSlave();
  ASSERT_GE(slave, 0);
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);
  terminal_->sendSignal(SIGTERM);
  // The five seconds bound how long the program may wait for the stalled terminal before it ends.
  const auto status = terminal_->waitExit(5.0);
  tcflow(slave, TCOON);
  close(slave);
  ASSERT_TRUE(status.has_value()) << "still running with the terminal stalled";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
  const termios settings = terminal_->settings();
  EXPECT_TRUE(settings.c_lflag & ECHO);
  EXPECT_TRUE(settings.c_lflag & ICANON);
}

TEST_F(RunningProgramTest, ClosedTerminalEndsTheProgram) {
  start();
  ASSERT_TRUE(titleShown());
  terminal_->hangUp();
  // How it ends is left open: with the terminal gone, any end will do and there is nothing to give
  // back.
  EXPECT_TRUE(terminal_->waitExit(5.0).has_value()) << "still running after the hang-up";
}

// Ends just before the size, which each test adds as columns by rows. resize() takes rows first,
// so resize(24, 80) goes with "80x24)".
constexpr const char* kNotice = "BRUGNAFO: allarga il terminale ad almeno 80x25 (ora ";

TEST_F(RunningProgramTest, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  start();
  ASSERT_TRUE(titleShown());
  const std::vector<std::string> screen = terminal_->screenText();
  // screenText() holds only text, so the colours of one cell are kept apart to show later that the
  // redraw brings them back too.
  const ShownCell promptCell = terminal_->cell(25, issue10().promptColumn);

  terminal_->resize(24, 80);
  ASSERT_TRUE(terminal_->waitForText(1, 1, std::string(kNotice) + "80x24)"));
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(terminal_->rowText(row), std::string(80, ' '));

  // Now the height is enough and the width one column short: each dimension counts alone, and the
  // notice must follow from one small size to the next.
  terminal_->resize(25, 79);
  ASSERT_TRUE(terminal_->waitForText(1, 1, std::string(kNotice) + "79x25)"));

  terminal_->resize(25, 80);
  // No key is typed, so the program must redraw the whole title screen itself once the size is
  // enough.
  ASSERT_TRUE(terminal_->waitFor([&] { return terminal_->screenText() == screen; }));
  const ShownCell back = terminal_->cell(25, issue10().promptColumn);
  EXPECT_TRUE(vterm_color_is_equal(&back.foreground, &promptCell.foreground));
  EXPECT_TRUE(vterm_color_is_equal(&back.background, &promptCell.background));
}

TEST_F(RunningProgramTest, LargerTerminalShowsTheScreenAtTheTopLeft) {
  start();
  ASSERT_TRUE(titleShown());
  const std::vector<std::string> screen = terminal_->screenText();
  terminal_->resize(30, 100);
  ASSERT_TRUE(terminal_->waitFor([&] {
    for (int row = 1; row <= 25; ++row) {
      // Compares the first 80 columns only, as rows are now 100 wide. Rows count from 1 and the
      // vector from 0, so row 25 is screen[24].
      if (terminal_->textAt(row, 1, 80) != screen[static_cast<std::size_t>(row - 1)]) return false;
    }
    return true;
  }));
  // The space gained must be blank: columns 81 to 100 beside the screen, then rows 26 to 30 below
  // it.
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(terminal_->textAt(row, 81, 20), std::string(20, ' '));
  for (int row = 26; row <= 30; ++row) EXPECT_EQ(terminal_->rowText(row), std::string(100, ' '));
}

TEST_F(RunningProgramTest, StartedSmallShowsTheNoticeThenTheTitle) {
  TerminalOptions options;
  options.rows = 24;
  start(options);
  ASSERT_TRUE(terminal_->waitForText(1, 1, std::string(kNotice) + "80x24)"));
  // The title has not been shown yet, so growing the terminal must bring up a first screen, not
  // restore an earlier one.
  terminal_->resize(25, 80);
  EXPECT_TRUE(titleShown());
}

}  // namespace
}  // namespace brugnafo::e2e
