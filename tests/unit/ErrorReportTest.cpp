// The platform's error report: where its message starts, what it writes, and the key it waits for.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "backends/headless/HeadlessHost.h"
#include "platform/Console.h"
#include "platform/ErrorReport.h"
#include "platform/PlatformError.h"
#include "tests/support/Golden.h"

namespace brugnafo {
namespace {

using testing::rowBytes;

constexpr const char* kMessage = "Disk full in probeLength";
constexpr const char* kPrompt = "Hit any key to return to system";

struct ReportCase {
  const char* name;
  int row;              // where the output stands when the error comes
  std::string written;  // written there from column 1 first
  int messageRow;       // where the message must then stand, at column 1
  int writtenRow;       // and where the written text is then (scrolled up from row 24)
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class ErrorReportTest : public ::testing::TestWithParam<ReportCase> {};

// The message starts on a new line: below text that ends mid-row or fills the row, but at once
// where the output stands at column 1, with no blank row before it.
TEST_P(ErrorReportTest, MessageStartsOnANewLineThenThePromptWaitsForOneKey) {
  const ReportCase& c = GetParam();
  HeadlessHost host;
  RecordingSound sound{host};
  Console console{host, sound};
  console.setColour(14, 1);
  console.moveCursor(c.row, 1);
  console.putText(c.written);
  host.type("k", 1);

  showErrorReport(console, PlatformError(ErrorCode::DiskFull, "probeLength"));
  EXPECT_EQ(host.keyWaitScreens().size(), 1u) << "one key wait, for the key that ends it";
  const ScreenModel& s = console.screen();
  const std::string message(kMessage);
  const std::string prompt(kPrompt);
  EXPECT_EQ(rowBytes(s, c.messageRow), message + std::string(80 - message.size(), ' '));
  EXPECT_EQ(rowBytes(s, c.messageRow + 1), prompt + std::string(80 - prompt.size(), ' '));
  for (int column = 1; column <= static_cast<int>(message.size()); ++column) {
    ASSERT_EQ(s.at(c.messageRow, column).attr, 0x1E) << "column " << column;
  }
  if (!c.written.empty()) {
    EXPECT_EQ(rowBytes(s, c.writtenRow, 1, static_cast<int>(c.written.size())), c.written);
  }
  for (int row = c.writtenRow + 1; row < c.messageRow; ++row) {
    EXPECT_EQ(rowBytes(s, row), std::string(80, ' ')) << "row " << row;
  }
  EXPECT_EQ(console.row(), c.messageRow + 1);
  EXPECT_EQ(console.column(), static_cast<int>(prompt.size()) + 1);
  EXPECT_EQ(console.pollKey(), KeyText{}) << "the report took one key, and only one";
  EXPECT_EQ(host.now(), 1) << "the report waited for the key";
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ErrorReportTest,
    ::testing::Values(ReportCase{"MidRow", 3, "testo", 4, 3},
                      ReportCase{"AtColumnOne", 7, "", 7, 6},
                      ReportCase{"AfterAFullRow", 10, std::string(80, 'x'), 11, 10},
                      // From row 24 each line end scrolls rows 1 to 24 up one row.
                      ReportCase{"MidRowOnRow24", 24, "ultima", 23, 22}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo
