// A terminal that closes under the reader: ended by the kernel's SIGHUP when it is the reader's
// controlling terminal, by the end of its input (status 1) when it is not.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"

namespace brugnafo::e2e {
namespace {

struct HangUpCase {
  const char* name;
  bool controllingTerminal;
};

class HangUpTest : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUpTest, ClosedTerminalEndsTheReaderAsDocumented) {
  ScratchDirectory directory;
  TerminalOptions options;
  options.controllingTerminal = GetParam().controllingTerminal;
  PtyTerminal terminal(options);
  terminal.start(issue10().path, directory.path());
  ASSERT_TRUE(terminal.waitForText(25, issue10().promptColumn, issue10().titlePrompt));
  terminal.hangUp();
  const auto status = terminal.waitExit(5.0);
  ASSERT_TRUE(status.has_value()) << "still running after the hang-up";
  if (GetParam().controllingTerminal) {
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << "status " << *status;
  } else {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, HangUpTest,
                         ::testing::Values(HangUpCase{"Controlling", true},
                                           HangUpCase{"NotControlling", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e
