// Texts the reader cannot read, on the headless back end: too long a line, a folder, a FIFO, no
// read permission, a file gone between the probe and the read; each ends with the report.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backends/disk/FolderDisk.h"
#include "editions/Editions.h"
#include "platform/ErrorReport.h"
#include "platform/FileStore.h"
#include "platform/PlatformError.h"
#include "tests/screens/HostileInputChecks.h"
#include "tests/support/ProgramFixture.h"

namespace brugnafo {
namespace {

using testing::kLaterKeyAt;
using testing::kTitleKeyAt;
using testing::ReaderFixture;
using testing::showsReport;
using testing::terminalMismatch;

struct UnreadableCase {
  const char* name;
  std::function<void(testing::ScratchDirectory&)> prepare;
  const char* report;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<UnreadableCase> unreadableCases() {
  return {
      {"LineOf32767",
       [](testing::ScratchDirectory& disk) { disk.write("00", std::string(32767, 'x') + "\r\n"); },
       "Out of string space in readLine (00)"},
      {"Directory",
       [](testing::ScratchDirectory& disk) {
         std::filesystem::create_directory(disk.path() / "00");
       },
       "Path/File access error in probeLength (00)"},
      {"Fifo", [](testing::ScratchDirectory& disk) { mkfifo((disk.path() / "00").c_str(), 0644); },
       "Path/File access error in probeLength (00)"},
  };
}

struct UnreadableTextTest : ::testing::TestWithParam<UnreadableCase> {
  ReaderFixture reader{issue10Edition()};
};

TEST_P(UnreadableTextTest, EndsWithThePlatformReport) {
  GetParam().prepare(reader.disk);
  reader.host.type(" ", kTitleKeyAt);
  reader.host.type(" ", kLaterKeyAt);
  EXPECT_EQ(reader.run(), 1);
  ASSERT_FALSE(reader.host.keyWaitScreens().empty());
  EXPECT_TRUE(showsReport(reader.host.keyWaitScreens().back(), GetParam().report));
  EXPECT_EQ(terminalMismatch(reader.host), "");
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableTextTest, ::testing::ValuesIn(unreadableCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Root reads through every permission, so the unreadable file is tried as nobody, in a child.
TEST(UnreadableFileTest, FileWithoutReadPermissionEndsWithThePlatformReport) {
  ReaderFixture reader{issue10Edition()};
  reader.disk.write("00", "segreto\r\n");
  std::filesystem::permissions(reader.disk.path(), std::filesystem::perms::all);
  chmod((reader.disk.path() / "00").c_str(), 0);
  reader.host.type(" ", kTitleKeyAt);
  reader.host.type(" ", kLaterKeyAt);
  const auto runAndCheck = [&] {
    if (reader.run() != 1) return 10;
    if (reader.host.keyWaitScreens().empty()) return 11;
    return showsReport(reader.host.keyWaitScreens().back(), "Permission denied in probeLength (00)")
               ? 0
               : 12;
  };
  if (geteuid() != 0) {
    EXPECT_EQ(runAndCheck(), 0);
    return;
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(90);
    _exit(runAndCheck());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: status, 11: no report, 12: wrong report";
}

// Removed after the probe found it and before it is opened for lines: the reader's sequence of
// file operations, with the file taken away at the one point where a race could.
TEST(UnreadableFileTest, FileRemovedBetweenProbeAndOpenIsNotFound) {
  testing::ScratchDirectory disk;
  disk.write("00", "testo\r\n");
  FileStore files(folderDisk(disk.path().string()));
  ASSERT_EQ(files.probeLength("00"), 7);
  files.closeFile();
  std::filesystem::remove(disk.path() / "00");
  try {
    files.openLines("00");
    FAIL() << "opened a removed file";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), ErrorCode::FileNotFound);
    EXPECT_EQ(errorReportLine(e), "File not found in openLines (00)");
  }
  EXPECT_FALSE(disk.exists("00")) << "openLines must not create the file again";
}

}  // namespace
}  // namespace brugnafo
