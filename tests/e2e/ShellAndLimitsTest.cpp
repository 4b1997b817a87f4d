// The readers under a shell's job control and under tight limits: an ending signal ends a
// stopped reader, too little memory and too few file descriptors are said plainly.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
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

// The sanitizers' runtime reserves terabytes of address space for its shadow memory and opens
// files of its own to check types, so it cannot start under these limits: the readers built
// with it are not the ones the limits are about.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRUGNAFO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(BRUGNAFO_SANITIZED)
#define BRUGNAFO_SANITIZED 1
#endif
#ifdef BRUGNAFO_SANITIZED
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers need the room these limits take"
#else
#define SKIP_UNDER_SANITIZERS() static_cast<void>(0)
#endif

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

// Runs the edition under a prlimit option, with the descriptors the test itself inherited
// closed first, as in a fresh shell.
void startLimited(PtyTerminal& terminal, const ScratchDirectory& disk, const std::string& limit,
                  const char* reader) {
  terminal.start("/bin/bash", disk.path(),
                 {"-c",
                  "for f in /proc/$$/fd/*; do n=${f##*/}; [ \"$n\" -gt 2 ] && "
                  "eval \"exec $n>&-\" 2>/dev/null; done; exec /usr/bin/prlimit \"$@\"",
                  "bash", limit, reader, "."});
}

// Address space from where the loader can map the program up: each limit either says out of
// memory and ends with status 1 (at once when even the reserve for the report finds no room,
// else after the report's key) or shows the title; never an uncaught bad_alloc.
TEST_P(ShellAndLimitsTest, TooLittleMemoryIsSaidPlainlyAndEndsWithStatusOne) {
  SKIP_UNDER_SANITIZERS();
  constexpr long kStep = 128 * 1024;
  int saidOutOfMemory = 0;
  bool started = false;
  for (long limit = 4L << 20; limit <= 64L << 20 && !started; limit += kStep) {
    SCOPED_TRACE(limit);
    PtyTerminal terminal;
    startLimited(terminal, disk, "--as=" + std::to_string(limit), GetParam().path);
    // Until it ends, shows the report, or shows the title.
    std::optional<int> status;
    for (int wait = 0; wait < 100 && !status; ++wait) {
      status = terminal.waitExit(0.1);
      if (shows(terminal, "Hit any key to return to system") ||
          shows(terminal, GetParam().titlePrompt)) {
        break;
      }
    }
    if (!status && shows(terminal, "Hit any key to return to system")) {
      EXPECT_TRUE(shows(terminal, "Out of memory in ")) << screenOf(terminal);
      terminal.typeText("x");
      status = terminal.waitExit();
    }
    if (!status) {
      started = shows(terminal, GetParam().titlePrompt);
      EXPECT_TRUE(started) << screenOf(terminal);
      break;
    }
    EXPECT_FALSE(shows(terminal, "terminate called")) << screenOf(terminal);
    // 127: the dynamic loader found too little room to map the libraries or their data, and
    // the program never ran; from 8 MiB up it has room, since a start maps only the libraries
    // every disk needs.
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 127) {
      EXPECT_LT(limit, 8L << 20) << "the dynamic loader failed\n" << screenOf(terminal);
      continue;
    }
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status << "\n"
                                                                 << screenOf(terminal);
    EXPECT_TRUE(shows(terminal, "Out of memory")) << screenOf(terminal);
    ++saidOutOfMemory;
  }
  EXPECT_GT(saidOutOfMemory, 0);
  EXPECT_TRUE(started);
}

// With too few descriptors the message names what failed: four leave none for the signal
// pipe's second end, so the reader says so and ends at once; with five it starts, and the first
// file it looks at finds no descriptor left, which its error report says (the disk holds none
// of its own between looks).
TEST_P(ShellAndLimitsTest, TooFewFileDescriptorsAreSaidPlainlyAndEndWithStatusOne) {
  SKIP_UNDER_SANITIZERS();
  struct Limit {
    const char* option;
    bool reportFirst;  // the error report on the screen, which a key ends
    std::string said;
  };
  const Limit limits[] = {
      {"--nofile=4", false, std::string(GetParam().name) + ": cannot "},
      {"--nofile=5", true, "Too many files in probeLength"},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.option);
    PtyTerminal terminal;
    startLimited(terminal, disk, limit.option, GetParam().path);
    if (limit.reportFirst) {
      ASSERT_TRUE(terminal.waitFor([&] {
        return shows(terminal, "Hit any key to return to system");
      })) << screenOf(terminal);
      EXPECT_TRUE(shows(terminal, limit.said)) << screenOf(terminal);
      terminal.typeText("x");
    }
    const auto status = terminal.waitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    EXPECT_TRUE(shows(terminal, limit.said)) << screenOf(terminal);
    if (!limit.reportFirst) {
      EXPECT_TRUE(shows(terminal, ": Too many open files")) << screenOf(terminal);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, ShellAndLimitsTest, ::testing::ValuesIn(kEditionBinaries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e
