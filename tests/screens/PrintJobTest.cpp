// The print job on the headless console with a scripted printer: the bytes the printer gets, its
// header and pages, the indicator, and the printer named by the setting.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backends/disk/MemoryDisk.h"
#include "backends/headless/HeadlessHost.h"
#include "backends/headless/ScriptedPrinterPort.h"
#include "backends/printer/PrinterChoice.h"
#include "editions/Editions.h"
#include "platform/Console.h"
#include "platform/ConsoleHost.h"
#include "platform/FileStore.h"
#include "platform/PlatformError.h"
#include "platform/ProgramEnd.h"
#include "platform/SoundDevice.h"
#include "printing/PrintJob.h"
#include "printing/PrinterChannel.h"
#include "state/ProgramState.h"
#include "tests/screens/PrintJobFixture.h"
#include "viewer/TextViewer.h"

namespace brugnafo {
namespace {

using testing::expectSameScreen;
using testing::kHeader;
using testing::kIndicatorAttr;
using testing::kPageBreak;
using testing::kPlainAttr;
using testing::paint;
using testing::printed;
using testing::PrintJobTest;
using testing::textLine;

TEST_F(PrintJobTest, TwoLineTextPrintsTheHeaderAndTheClosingPageBreakOnly) {
  load(0);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(), kHeader + kPageBreak);
  expectSameScreen(console.screen(), afterJob());
  EXPECT_EQ(console.attr(), kPlainAttr);
  EXPECT_TRUE(sound.tones().empty());
  EXPECT_TRUE(channel.isOpen());  // the channel stays open until the program ends
  EXPECT_EQ(port.closings(), 0);
}

TEST_F(PrintJobTest, TheIndicatorIsShownBeforeTheFirstByteGoesOut) {
  load(1);
  std::vector<ScreenModel> atFirstByte;
  port.onOffer([&](std::size_t position) {
    // Position 0 is the moment before the port has taken anything, so the copy shows what the job
    // had drawn by then.
    if (position == 0) atFirstByte.push_back(console.screen());
  });
  runJob();
  ScreenModel expected = before;
  paint(expected, 1, 72, "Stampo", kIndicatorAttr);
  ASSERT_EQ(atFirstByte.size(), 1u);
  expectSameScreen(atFirstByte[0], expected);
  ASSERT_FALSE(host.presented().empty());
  // The last frame presented still has the indicator: covering it changes the console's screen,
  // but that is not presented before the job returns.
  expectSameScreen(host.presented().back().second, expected);
}

TEST_F(PrintJobTest, SecondJobAddsToTheSameOpenChannel) {
  load(1);
  runJob();
  runJob();
  EXPECT_EQ(port.openings(), 1);
  // The port's bytes add up over both jobs, and the second one starts with a header of its own.
  EXPECT_EQ(port.taken(),
            kHeader + printed(1, 1) + kPageBreak + kHeader + printed(1, 1) + kPageBreak);
}

// A whole job: the header, the lines with a page break after every 64th, the closing break.
std::string paged(int lines) {
  std::string bytes = kHeader;
  for (int n = 1; n <= lines; ++n) {
    bytes += printed(n, n);
    // The break depends on the line number alone, whether or not more lines follow. A text of 64
    // lines therefore ends in two breaks, this one and the closing one.
    if (n % 64 == 0) bytes += kPageBreak;
  }
  return bytes + kPageBreak;
}

struct PageCase {
  int lines;
  std::string bytes;
};

// The parameter comes in through WithParamInterface because PrintJobTest is already a Test;
// TestWithParam would bring in a second Test base.
class PrintJobPages : public PrintJobTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PrintJobPages, PageBreakAfterEverySixtyFourLines) {
  load(GetParam().lines);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(), GetParam().bytes);
  expectSameScreen(console.screen(), afterJob());
}

// The short cases spell out their pages by hand, which checks paged() as well as the job. 598
// lines give nine full pages, 9 * 64 = 576, and 22 more lines. 40000 is 625 * 64, so that case
// ends in two breaks like 64 and 128.
INSTANTIATE_TEST_SUITE_P(
    Lines, PrintJobPages,
    ::testing::Values(
        PageCase{1, kHeader + printed(1, 1) + kPageBreak},
        PageCase{63, kHeader + printed(1, 63) + kPageBreak},
        PageCase{64, kHeader + printed(1, 64) + kPageBreak + kPageBreak},
        PageCase{65, kHeader + printed(1, 64) + kPageBreak + printed(65, 65) + kPageBreak},
        PageCase{128, kHeader + printed(1, 64) + kPageBreak + printed(65, 128) + kPageBreak +
                          kPageBreak},
        PageCase{598, kHeader + printed(1, 64) + kPageBreak + printed(65, 128) + kPageBreak +
                          printed(129, 192) + kPageBreak + printed(193, 256) + kPageBreak +
                          printed(257, 320) + kPageBreak + printed(321, 384) + kPageBreak +
                          printed(385, 448) + kPageBreak + printed(449, 512) + kPageBreak +
                          printed(513, 576) + kPageBreak + printed(577, 598) + kPageBreak},
        PageCase{599, paged(599)}, PageCase{600, paged(600)}, PageCase{601, paged(601)},
        PageCase{2000, paged(2000)}, PageCase{40000, paged(40000)}),
    [](const auto& info) { return std::to_string(info.param.lines); });

TEST_F(PrintJobTest, EightyCharacterLineIsFollowedByAnEmptyLineAndCountsOnce) {
  const std::string wide(80, '\xB1');
  load(65, 10, wide);
  runJob();
  EXPECT_EQ(port.taken(), kHeader + printed(1, 9) + wide + "\r\n\r\n" + printed(11, 64) +
                              kPageBreak + printed(65, 65) + kPageBreak);
}

TEST_F(PrintJobTest, HeaderNamesTheFileAsTheMenuSetIt) {
  load(0);
  state.currentFile = "lettere.txt";
  runJob();
  EXPECT_EQ(port.taken(), "Stampa file [ lettere.txt]\r\n" + kPageBreak);
}

// The job is named for the issue, the text's letter and its title (in UTF-8); a text no letter
// names, by its file name.
TEST_F(PrintJobTest, TheJobIsNamedForTheIssueAndTheText) {
  struct Case {
    const char* currentFile;
    const char* name;
  };
  state.contents.fileNames[1] = "UNO1";
  state.contents.titles[1] = "POSTA DEI LETTORI";
  state.contents.fileNames[2] = "DUE1";
  state.contents.titles[2] = " CAFF\x90 ";  // blanks round it are left out
  state.contents.fileNames[22] = "VENTID1";
  state.contents.titles[22] = "L'ULTIMO";
  for (const Case c :
       {Case{"UNO1", "BRUGNAFO 8 - A POSTA DEI LETTORI"}, Case{"DUE1", "BRUGNAFO 8 - B CAFF\u00c9"},
        Case{"VENTID1", "BRUGNAFO 8 - V L'ULTIMO"}, Case{"00", "BRUGNAFO 8 - 00"}}) {
    SCOPED_TRACE(c.currentFile);
    load(1);
    state.currentFile = c.currentFile;
    runJob();
    ASSERT_FALSE(port.jobNames().empty());
    EXPECT_EQ(port.jobNames().back(), c.name);
  }
  EXPECT_EQ(port.jobNames().size(), 4u);  // once a job
}

TEST_F(PrintJobTest, PrintsToTheFileNamedByTheSetting) {
  load(65);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "brugnafo-print-job-test.prn";
  // A file left by an earlier run is removed first, so that the bytes read back come from this
  // job.
  std::filesystem::remove(file);
  setenv("BRUGNAFO_PRINTER", file.c_str(), 1);
  const std::unique_ptr<PrinterPort> filePort = openPrinterPortFromEnvironment();
  // The port has been chosen by now; the variable is cleared so that later tests in this process
  // do not see it.
  unsetenv("BRUGNAFO_PRINTER");
  PrinterChannel fileChannel{*filePort};
  PrintJob fileJob{fileChannel};
  state.printing = &fileJob;
  EXPECT_EQ(runJob(), -1);
  // The job itself leaves the channel open, so the test closes it before reading the file back.
  fileChannel.close();
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, kHeader + printed(1, 64) + kPageBreak + printed(65, 65) + kPageBreak);
  std::filesystem::remove(file);
}

TEST_F(PrintJobTest, TheViewerShowsTheTextFromItsFirstLineAfterPrinting) {
  load(40);
  TextViewer viewer(state);
  // Moves the window to offset 5 before printing, so that an offset of 0 afterwards shows that the
  // text was started again from its top.
  for (int i = 0; i < 5; ++i) host.type(extendedKey(ScanCode::Down));
  host.type("p");
  host.type(extendedKey(ScanCode::End));
  viewer.browse();
  EXPECT_EQ(port.taken(), kHeader + printed(1, 40) + kPageBreak);
  EXPECT_EQ(viewer.scrollOffset(), 0);
  // Row 1 is included, so the indicator's columns must have been redrawn. The comparison stops
  // before the status row and the marked row 25.
  for (int row = 1; row <= 22; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(console.screen().at(row, column), before.at(row, column))
          << "row " << row << " column " << column;
    }
  }
}

// A host whose clock moves on by a hundredth of a second each time it is read, as a real one
// does while a long job runs; it counts the frames shown.
class MovingClockHost final : public ConsoleHost {
 public:
  double now() override { return clock_ += 0.01; }
  void collectKeys(KeyQueue&) override {}
  void present(const ScreenModel&, std::span<const RowShift>) override { ++frames_; }
  void wait(double, KeyQueue&) override {}
  void ringBell() override {}
  void finish(const ScreenModel&, std::span<const RowShift>, int) noexcept override {}
  int frames() const { return frames_; }

 private:
  double clock_ = 0;
  int frames_ = 0;
};

class SilentSound final : public SoundDevice {
 public:
  void startTone(double, double) override {}
};

// The job shows the screen every tenth of a second by the host's clock (once a line is read
// here): about 30 times in the 3 seconds of a job of 300 lines, however fast the machine is.
TEST(PrintJobClockTest, TheScreenIsShownByTheHostsClockWhileTheJobRuns) {
  MovingClockHost host;
  SilentSound sound;
  Console console{host, sound};
  FileStore files{memoryDisk({})};
  ProgramState state{issue8Edition(), console, files};
  ScriptedPrinterPort port;
  PrinterChannel channel{port};
  PrintJob job{channel};
  state.printing = &job;
  state.currentFile = "00";
  std::string text;
  for (int n = 1; n <= 300; ++n) text += textLine(n) + "\r\n";
  state.lineTable.load(text, "T");
  const int before = host.frames();
  job.printText(state);
  const int shown = host.frames() - before;
  EXPECT_GE(shown, 25);
  EXPECT_LE(shown, 35);
}

}  // namespace
}  // namespace brugnafo
