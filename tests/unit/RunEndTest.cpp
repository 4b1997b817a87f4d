// How each way a run ends becomes an exit status and the line said after the terminal is back.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "apps/ReaderMain.h"
#include "platform/PlatformError.h"
#include "platform/ProgramEnd.h"

namespace brugnafo {
namespace {

// Checks how a RunEnd turns into an exit status and a closing line. The parameterised test runs
// each EndCase through exitStatusOf and afterRunNote, and a separate test looks inside the longer
// no-printer note. In these cases a printer abort gives status 0, as quitting does, while an error
// report, a lost terminal or a failure gives 1.
struct EndCase {
  const char* name;
  RunEnd end;
  int status;
  const char* note;  // what the line after the run starts with; empty for none
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case's name instead of
// its raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class RunEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEndTest, GivesItsStatusAndItsNote) {
  const EndCase& c = GetParam();
  EXPECT_EQ(exitStatusOf(c.end), c.status);
  const std::string note = afterRunNote("issue8", c.end);
  // Empty needs its own branch, because an empty prefix would match whatever note came back.
  if (*c.note == '\0') {
    EXPECT_EQ(note, "");
  } else {
    EXPECT_EQ(note.rfind(c.note, 0), 0u) << note;
    EXPECT_EQ(note.find('\n'), std::string::npos) << "one line";
  }
}

// In the "Failed" case the escape byte must come out as the four characters \x1b, so the message
// cannot clear the screen.
INSTANTIATE_TEST_SUITE_P(
    Ways, RunEndTest,
    ::testing::Values(
        EndCase{"Quit", RunEnd::quit(), 0, ""},
        EndCase{"NoPrinter", RunEnd::printerAbort(ErrorCode::DeviceUnavailable), 0,
                "issue8: no printer to print on: name one in BRUGNAFO_PRINTER"},
        EndCase{"OtherPrinterFault", RunEnd::printerAbort(ErrorCode::DeviceIoError), 0, ""},
        EndCase{"ErrorReport", RunEnd::errorReport(ErrorCode::DiskFull), 1, ""},
        EndCase{"TerminalLost", RunEnd::terminalLost(), 1, ""},
        EndCase{"Failed", RunEnd::failed("Path/File access error in FileStore (d\x1b[2J)"), 1,
                "issue8: Path/File access error in FileStore (d\\x1b[2J)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunEndTest, NoPrinterNoteNamesEveryWayAndTheManPage) {
  const std::string note = afterRunNote("issue8", RunEnd::printerAbort(68));
  for (const char* part :
       {"BRUGNAFO_PRINTER", "cups:QUEUE", "lpadmin -d", "ENVIRONMENT in issue8(1)"}) {
    EXPECT_NE(note.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace brugnafo
