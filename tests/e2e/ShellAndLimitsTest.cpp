// The readers under a shell's job control and under tight limits: an ending signal ends a
// stopped reader, too little memory and too few file descriptors are said plainly.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"

namespace brugnafo::e2e {
namespace {

// The screen's rows joined by line ends, for a search and a readable failure.
std::string screenOf(const PtyTerminal& terminal) {
  std::string text;
  for (const std::string& row : terminal.screenText()) text += row + "\n";
  return text;
}

bool shows(const PtyTerminal& terminal, const std::string& text) {
  return screenOf(terminal).find(text) != std::string::npos;
}

struct ShellAndLimitsTest : ::testing::TestWithParam<EditionBinary> {
  ScratchDirectory disk;

  ShellAndLimitsTest() { disk.copyFrom(std::string(BRUGNAFO_SOURCE_DIR) + "/disks/issue10"); }
};

// Ctrl-Z stops the reader; bash's kill sends SIGTERM and SIGCONT to the stopped job, and the
// reader, now in the background, ends by SIGTERM without stopping again on SIGTTOU.
TEST_P(ShellAndLimitsTest, KillOfAStoppedReaderInAnInteractiveShellEndsItWithStatus143) {
  TerminalOptions options;
  options.environment = {"PS1=$ ", "HISTFILE=/dev/null"};
  PtyTerminal terminal(options);
  terminal.start("/bin/bash", disk.path(), {"--norc", "--noprofile", "-i"});
  ASSERT_TRUE(terminal.waitFor([&] { return shows(terminal, "$ "); })) << screenOf(terminal);
  // A wrapper in the same job tells the reader's own status once it ends (its trap only keeps
  // it alive to tell; the reader gets SIGTERM's default disposition).
  terminal.typeBytes("bash -c 'trap : TERM; \"$0\" \"$@\"; echo \"status=$?\"' " +
                     std::string(GetParam().path) + " .\r");
  ASSERT_TRUE(terminal.waitForText(25, GetParam().promptColumn, GetParam().titlePrompt))
      << screenOf(terminal);

  terminal.typeBytes("\x1a");
  ASSERT_TRUE(terminal.waitFor([&] { return shows(terminal, "Stopped"); })) << screenOf(terminal);
  terminal.typeBytes("kill %1\r");
  EXPECT_TRUE(terminal.waitFor([&] { return shows(terminal, "status=143"); }, 10))
      << screenOf(terminal);
  EXPECT_FALSE(shows(terminal, "tty output")) << screenOf(terminal);
}

struct LimitCase {
  const char* limit;
  const char* message;
};

// Under 8 MiB of address space there is no room for the reserve that the out-of-memory report
// needs; with four descriptors the signal pipe cannot be made. Each says what failed.
TEST_P(ShellAndLimitsTest, ATightLimitIsSaidPlainlyAndEndsWithStatusOne) {
  const LimitCase cases[] = {
      {"--as=8388608", ": Out of memory"},
      {"--nofile=4", ": cannot make the signal pipe (pipe2): Too many open files"},
  };
  for (const LimitCase& limit : cases) {
    SCOPED_TRACE(limit.limit);
    PtyTerminal terminal;
    // Descriptors the test itself inherited are closed first, as in a fresh shell.
    terminal.start("/bin/bash", disk.path(),
                   {"-c",
                    "for f in /proc/$$/fd/*; do n=${f##*/}; [ \"$n\" -gt 2 ] && "
                    "eval \"exec $n>&-\" 2>/dev/null; done; exec /usr/bin/prlimit \"$@\"",
                    "bash", limit.limit, GetParam().path, "."});
    const auto status = terminal.waitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    EXPECT_TRUE(shows(terminal, std::string(GetParam().name) + limit.message))
        << screenOf(terminal);
    EXPECT_FALSE(shows(terminal, "terminate called")) << screenOf(terminal);
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, ShellAndLimitsTest, ::testing::ValuesIn(kEditionBinaries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e
