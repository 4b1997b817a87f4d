// The print job on the headless console with a scripted printer: the bytes the printer gets,
// the indicator, the fault prompt, its answers, and the abort message.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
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
#include "viewer/TextViewer.h"

namespace brugnafo {
namespace {

const std::string kHeader = "Stampa file [ 00]\r\n";
const std::string kPageBreak = "\f\r\n";
const std::string kPrompt = "Stampante fuori linea  Q=abortisce  R=riprova ";
constexpr std::uint8_t kIndicatorAttr = makeAttr(7, 9, false);
constexpr std::uint8_t kPlainAttr = makeAttr(7, 0, false);
constexpr double kLater = 10;  // a virtual time well after the job has reached its fault

std::string textLine(int n) {
  return "Riga " + std::to_string(n) + " del testo di prova";
}

// Display lines from..to as the printer gets them.
std::string printed(int from, int to) {
  std::string bytes;
  for (int n = from; n <= to; ++n) bytes += textLine(n) + "\r\n";
  return bytes;
}

// Writes `text` into the expected screen at row, column in one attribute.
void paint(ScreenModel& screen, int row, int column, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.at(row, column + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

void expectSameScreen(const ScreenModel& actual, const ScreenModel& expected) {
  int differing = 0;
  std::string first;
  for (int r = 1; r <= ScreenModel::Rows; ++r) {
    for (int c = 1; c <= ScreenModel::Columns; ++c) {
      const Cell a = actual.at(r, c);
      const Cell e = expected.at(r, c);
      if (a == e) continue;
      if (differing++ == 0) {
        first = "row " + std::to_string(r) + " column " + std::to_string(c) + ": glyph " +
                std::to_string(a.glyph) + " attr " + std::to_string(a.attr) + ", expected glyph " +
                std::to_string(e.glyph) + " attr " + std::to_string(e.attr);
      }
    }
  }
  EXPECT_EQ(differing, 0) << "first difference at " << first;
}

std::string abortMessage(int code) {
  return "errore numero  " + std::to_string(code) + "   programma abortito ";
}

ScreenModel abortScreen(int code) {
  ScreenModel screen;
  screen.fill(Cell{' ', kPlainAttr});
  paint(screen, 1, 1, abortMessage(code), kPlainAttr);
  return screen;
}

struct PrintJobTest : ::testing::Test {
  HeadlessHost host;
  RecordingSound sound{host};
  Console console{host, sound};
  FileStore files{memoryDisk({})};
  ProgramState state{issue8Edition(), console, files};
  ScriptedPrinterPort port;
  PrinterChannel channel{port};
  PrintJob job{channel};
  ScreenModel before;

  PrintJobTest() {
    state.printing = &job;
    state.currentFile = "00";
  }

  // Fills the line table with `lines` display lines and the two end lines, and shows the
  // viewer's page with a marked row 25, as the job finds the screen.
  // `replaced` stands for line `replacedLine` when that is given.
  void load(int lines, int replacedLine = 0, const std::string& replaced = "") {
    std::string text;
    for (int n = 1; n <= lines; ++n) text += (n == replacedLine ? replaced : textLine(n)) + "\r\n";
    state.lineTable.load(text.empty() ? "\x1a" : text, "T");
    TextViewer(state).drawPage();
    console.setColour(2, 4);
    console.moveCursor(25, 1);
    console.putText(std::string(80, '.'));
    console.setColour(7, 0);
    before = console.screen();
  }

  // Runs the job: the exit status when it ended the program, -1 when it returned.
  int runJob() {
    const std::optional<RunEnd> end = console.run([this] { state.printing->printText(state); });
    return end ? exitStatusOf(*end) : -1;
  }

  // The screen after a job that returned: the page as it was, the indicator covered.
  ScreenModel afterJob() const {
    ScreenModel screen = before;
    paint(screen, 1, 72, "      ", kIndicatorAttr);
    return screen;
  }

  void expectFaultTones(std::size_t faults) const {
    ASSERT_EQ(sound.tones().size(), 2 * faults);
    for (std::size_t i = 0; i < faults; ++i) {
      const ToneRecord& low = sound.tones()[2 * i];
      const ToneRecord& high = sound.tones()[2 * i + 1];
      EXPECT_EQ(low.hz, 300);
      EXPECT_DOUBLE_EQ(low.seconds, 3 * kTickSeconds);
      EXPECT_EQ(high.hz, 400);
      EXPECT_DOUBLE_EQ(high.seconds, 4 * kTickSeconds);
      EXPECT_DOUBLE_EQ(high.start, low.start + low.seconds);
    }
  }
};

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
    if (position == 0) atFirstByte.push_back(console.screen());
  });
  runJob();
  ScreenModel expected = before;
  paint(expected, 1, 72, "Stampo", kIndicatorAttr);
  ASSERT_EQ(atFirstByte.size(), 1u);
  expectSameScreen(atFirstByte[0], expected);
  ASSERT_FALSE(host.presented().empty());
  expectSameScreen(host.presented().back().second, expected);
}

TEST_F(PrintJobTest, SecondJobAddsToTheSameOpenChannel) {
  load(1);
  runJob();
  runJob();
  EXPECT_EQ(port.openings(), 1);
  EXPECT_EQ(port.taken(),
            kHeader + printed(1, 1) + kPageBreak + kHeader + printed(1, 1) + kPageBreak);
}

// A whole job: the header, the lines with a page break after every 64th, the closing break.
std::string paged(int lines) {
  std::string bytes = kHeader;
  for (int n = 1; n <= lines; ++n) {
    bytes += printed(n, n);
    if (n % 64 == 0) bytes += kPageBreak;
  }
  return bytes + kPageBreak;
}

struct PageCase {
  int lines;
  std::string bytes;
};

class PrintJobPages : public PrintJobTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PrintJobPages, PageBreakAfterEverySixtyFourLines) {
  load(GetParam().lines);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(), GetParam().bytes);
  expectSameScreen(console.screen(), afterJob());
}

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

TEST_F(PrintJobTest, FaultAtTheHeadersFirstByteThenRSendsTheWholeHeaderAgain) {
  load(2);
  port.refuseAt(0, 24);
  host.type("R", kLater);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(), kHeader + printed(1, 2) + kPageBreak);
  expectFaultTones(1);

  ASSERT_EQ(host.keyWaitScreens().size(), 1u);
  ScreenModel prompted = before;
  paint(prompted, 1, 72, "Stampo", kIndicatorAttr);
  paint(prompted, 25, 1, kPrompt, kIndicatorAttr);
  expectSameScreen(host.keyWaitScreens()[0], prompted);

  ScreenModel expected = afterJob();
  paint(expected, 25, 1, std::string(75, ' '), kPlainAttr);
  expectSameScreen(console.screen(), expected);
}

TEST_F(PrintJobTest, RTakesThePromptOffTheTerminalBeforeTheRetryBegins) {
  load(1);
  port.refuseAt(0, 24, 2);
  host.type("r", kLater);
  host.type("q", kLater);  // typed during the attempt: it answers the next prompt
  std::vector<ScreenModel> shownAtRetry;
  int offers = 0;
  port.onOffer([&](std::size_t position) {
    if (position == 0 && ++offers == 2) shownAtRetry.push_back(host.presented().back().second);
  });
  EXPECT_EQ(runJob(), -1);
  ASSERT_EQ(shownAtRetry.size(), 1u);
  ScreenModel expected = before;
  paint(expected, 1, 72, "Stampo", kIndicatorAttr);
  paint(expected, 25, 1, std::string(75, ' '), kPlainAttr);
  expectSameScreen(shownAtRetry[0], expected);
  expectFaultTones(2);
  EXPECT_EQ(port.taken(), "");
}

TEST_F(PrintJobTest, OutOfMemoryDuringTheJobEndsWithErrorSevenAndStatusZero) {
  load(3);
  port.onOffer([&](std::size_t position) {
    if (position == kHeader.size() + 4) throw std::bad_alloc();
  });
  EXPECT_EQ(runJob(), 0);
  EXPECT_TRUE(sound.tones().empty());
  EXPECT_TRUE(host.keyWaitScreens().empty());
  EXPECT_EQ(port.finished(), "");
  EXPECT_EQ(port.cancels(), 1);
  expectSameScreen(console.screen(), abortScreen(7));
}

TEST_F(PrintJobTest, ThePromptIsShownWhileTheSecondToneSounds) {
  load(0);
  port.refuseAt(0, 27);
  host.type("q", kLater);
  runJob();
  ASSERT_EQ(sound.tones().size(), 2u);
  const ToneRecord& high = sound.tones()[1];
  bool shown = false;
  for (const auto& [time, screen] : host.presented()) {
    if (screen.at(25, 1).glyph != 'S') continue;
    EXPECT_GE(time, high.start);
    EXPECT_LT(time, high.start + high.seconds);
    shown = true;
    break;
  }
  EXPECT_TRUE(shown);
}

TEST_F(PrintJobTest, QAtTheFirstFaultSendsNothingMoreAndNoClosingPageBreak) {
  load(3);
  const std::size_t inLineTwo = (kHeader + printed(1, 1)).size() + 2;
  port.refuseAt(inLineTwo, 27);
  host.type("q", kLater);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(), kHeader + printed(1, 1) + textLine(2).substr(0, 2));
  EXPECT_EQ(channel.column(), 2);  // the next job starts part-way through a paper line
  expectFaultTones(1);
  ScreenModel expected = afterJob();
  paint(expected, 25, 1, kPrompt, kIndicatorAttr);  // stays until the viewer redraws
  expectSameScreen(console.screen(), expected);
  EXPECT_EQ(console.attr(), kPlainAttr);
}

TEST_F(PrintJobTest, EachJobIsHandedOverOnceWhenComplete) {
  load(2);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.finishAttempts(), 1);
  EXPECT_EQ(port.finished(), kHeader + printed(1, 2) + kPageBreak);
  EXPECT_EQ(port.cancels(), 0);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.finishAttempts(), 2);
  EXPECT_EQ(port.finished(), port.taken());
}

TEST_F(PrintJobTest, AFaultAtTheHandOverPromptsAndRRetriesOnlyTheHandOver) {
  load(2);
  port.refuseFinish(24);
  host.type("r", kLater);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.finishAttempts(), 2);
  EXPECT_EQ(port.taken(), kHeader + printed(1, 2) + kPageBreak);  // no line sent twice
  EXPECT_EQ(port.finished(), port.taken());
  EXPECT_EQ(port.cancels(), 0);
  expectFaultTones(1);
}

TEST_F(PrintJobTest, GivingUpDropsTheJobAtALineOrAtTheHandOver) {
  load(3);
  port.refuseAt(kHeader.size() + 1, 27);
  host.type("q", kLater);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.finishAttempts(), 0);
  EXPECT_EQ(port.cancels(), 1);

  port.refuseFinish(57);
  host.type("Q", 2 * kLater);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.finishAttempts(), 1);
  EXPECT_EQ(port.cancels(), 2);
  EXPECT_EQ(port.finished(), "");
  ScreenModel expected = afterJob();
  paint(expected, 25, 1, kPrompt, kIndicatorAttr);
  expectSameScreen(console.screen(), expected);
}

TEST_F(PrintJobTest, AnyOtherKeyAtAHandOverFaultEndsTheProgramAndNothingIsHandedOver) {
  load(1);
  port.refuseFinish(25);
  host.type("x", kLater);
  EXPECT_EQ(runJob(), 0);
  EXPECT_EQ(port.finished(), "");
  expectSameScreen(console.screen(), abortScreen(25));
}

TEST_F(PrintJobTest, NoPrinterEndsTheProgramWithErrorSixtyEight) {
  load(2);
  port.refuseOpen(68);
  EXPECT_EQ(runJob(), 0);
  EXPECT_EQ(port.taken(), "");
  EXPECT_FALSE(channel.isOpen());
  EXPECT_TRUE(sound.tones().empty());
  EXPECT_TRUE(host.keyWaitScreens().empty());
  expectSameScreen(console.screen(), abortScreen(68));
  EXPECT_EQ(console.row(), 1);
  EXPECT_EQ(console.column(), 40);  // no line end after the message
}

enum class Outcome { GiveUp, Retry, End };

struct AnswerCase {
  const char* name;
  KeyText key;
  Outcome outcome;
};

class PrintJobAnswers : public PrintJobTest, public ::testing::WithParamInterface<AnswerCase> {};

// The key is typed while the job prints, before the fault: it is taken as the answer at once.
TEST_P(PrintJobAnswers, KeyTypedDuringTheJobAnswersTheFault) {
  load(0);
  port.refuseAt(5, 25);
  host.type(GetParam().key);
  const int status = runJob();
  EXPECT_TRUE(host.keyWaitScreens().empty());
  expectFaultTones(1);
  switch (GetParam().outcome) {
    case Outcome::GiveUp:
      EXPECT_EQ(status, -1);
      EXPECT_EQ(port.taken(), "Stamp");
      break;
    case Outcome::Retry:
      EXPECT_EQ(status, -1);
      EXPECT_EQ(port.taken(), "Stamp" + kHeader + kPageBreak);  // the header fits after "Stamp"
      break;
    case Outcome::End:
      EXPECT_EQ(status, 0);
      EXPECT_EQ(port.taken(), "Stamp");
      expectSameScreen(console.screen(), abortScreen(25));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PrintJobAnswers,
    ::testing::Values(
        AnswerCase{"UpperQ", "Q", Outcome::GiveUp}, AnswerCase{"LowerQ", "q", Outcome::GiveUp},
        AnswerCase{"UpperR", "R", Outcome::Retry}, AnswerCase{"LowerR", "r", Outcome::Retry},
        AnswerCase{"Enter", "\r", Outcome::End}, AnswerCase{"Escape", "\x1b", Outcome::End},
        AnswerCase{"OtherLetter", "a", Outcome::End}, AnswerCase{"Blank", " ", Outcome::End},
        AnswerCase{"DownKey", extendedKey(ScanCode::Down), Outcome::End},
        AnswerCase{"ExtendedQ", extendedKey('Q'), Outcome::End}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintJobTest, TheJobReadsNoKeyOfItsOwn) {
  load(2);
  port.refuseAt(0, 57);
  host.typeText("Rxy");
  runJob();
  EXPECT_EQ(console.pollKey(), "x");
  EXPECT_EQ(console.pollKey(), "y");
  EXPECT_EQ(console.pollKey(), "");
}

TEST_F(PrintJobTest, ASecondFaultIsPromptedInSevenOnZero) {
  load(1);
  port.refuseAt(0, 24);
  port.refuseAt(3, 57);
  host.type("R", kLater);
  host.type("Q", 2 * kLater);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(), "Sta");
  expectFaultTones(2);
  ASSERT_EQ(host.keyWaitScreens().size(), 2u);
  ScreenModel second = before;
  paint(second, 1, 72, "Stampo", kIndicatorAttr);
  paint(second, 25, 1, std::string(75, ' '), kPlainAttr);
  paint(second, 25, 1, kPrompt, kPlainAttr);
  expectSameScreen(host.keyWaitScreens()[1], second);
}

TEST_F(PrintJobTest, RetriesAreUnlimited) {
  load(1);
  port.refuseAt(0, 24, 5);
  host.typeText("RrRrR");
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(), kHeader + printed(1, 1) + kPageBreak);
  expectFaultTones(5);
}

TEST_F(PrintJobTest, FaultOnAPageBreakThenRSendsItOnceAndRestartsThePageOnce) {
  load(128);
  port.refuseAt((kHeader + printed(1, 64)).size(), 27);
  host.type("R");
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(),
            kHeader + printed(1, 64) + kPageBreak + printed(65, 128) + kPageBreak + kPageBreak);
}

TEST_F(PrintJobTest, ALineRetriedPartWayThroughCountsOnceOnItsPage) {
  load(64);
  port.refuseAt((kHeader + printed(1, 29)).size() + 4, 24);
  host.type("R");
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(),
            kHeader + printed(1, 29) + "Riga" + printed(30, 64) + kPageBreak + kPageBreak);
}

TEST_F(PrintJobTest, FaultOnTheClosingPageBreakThenQ) {
  load(1);
  port.refuseAt((kHeader + printed(1, 1)).size(), 24);
  host.type("Q");
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(), kHeader + printed(1, 1));
  expectFaultTones(1);
}

struct CodeCase {
  int code;
  bool offersRetry;
};

class PrintJobCodes : public PrintJobTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(PrintJobCodes, OnlyPrinterFaultsOfferARetry) {
  load(1);
  port.refuseAt(7, GetParam().code);
  host.type("Q");
  const int status = runJob();
  EXPECT_EQ(port.taken(), "Stampa ");
  if (GetParam().offersRetry) {
    EXPECT_EQ(status, -1);
    expectFaultTones(1);
    EXPECT_EQ(console.pollKey(), "");
  } else {
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(sound.tones().empty());
    expectSameScreen(console.screen(), abortScreen(GetParam().code));
    EXPECT_EQ(console.pollKey(), "Q");  // no key was read
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, PrintJobCodes,
                         ::testing::Values(CodeCase{24, true}, CodeCase{25, true},
                                           CodeCase{27, true}, CodeCase{57, true},
                                           CodeCase{68, false}, CodeCase{5, false},
                                           CodeCase{61, false}),
                         [](const auto& info) { return std::to_string(info.param.code); });

TEST_F(PrintJobTest, PrintsToTheFileNamedByTheSetting) {
  load(65);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "brugnafo-print-job-test.prn";
  std::filesystem::remove(file);
  setenv("BRUGNAFO_PRINTER", file.c_str(), 1);
  const std::unique_ptr<PrinterPort> filePort = openPrinterPortFromEnvironment();
  unsetenv("BRUGNAFO_PRINTER");
  PrinterChannel fileChannel{*filePort};
  PrintJob fileJob{fileChannel};
  state.printing = &fileJob;
  EXPECT_EQ(runJob(), -1);
  fileChannel.close();
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, kHeader + printed(1, 64) + kPageBreak + printed(65, 65) + kPageBreak);
  std::filesystem::remove(file);
}

TEST_F(PrintJobTest, TheViewerShowsTheTextFromItsFirstLineAfterPrinting) {
  load(40);
  TextViewer viewer(state);
  for (int i = 0; i < 5; ++i) host.type(extendedKey(ScanCode::Down));
  host.type("p");
  host.type(extendedKey(ScanCode::End));
  viewer.browse();
  EXPECT_EQ(port.taken(), kHeader + printed(1, 40) + kPageBreak);
  EXPECT_EQ(viewer.scrollOffset(), 0);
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
