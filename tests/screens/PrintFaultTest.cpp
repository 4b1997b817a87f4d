// The print job's faults on the headless console with a scripted printer: the fault prompt and
// its tones, its answers and retries at a line, a page break and the hand-over, giving up, no
// printer and no memory, and the abort message.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "backends/disk/MemoryDisk.h"
#include "backends/headless/HeadlessHost.h"
#include "backends/headless/ScriptedPrinterPort.h"
#include "editions/Editions.h"
#include "platform/Console.h"
#include "platform/FileStore.h"
#include "platform/ProgramEnd.h"
#include "printing/PrintJob.h"
#include "printing/PrinterChannel.h"
#include "state/ProgramState.h"
#include "tests/screens/PrintJobFixture.h"
#include "viewer/TextViewer.h"

namespace brugnafo {
namespace {

using testing::abortScreen;
using testing::expectSameScreen;
using testing::kHeader;
using testing::kIndicatorAttr;
using testing::kLater;
using testing::kPageBreak;
using testing::kPlainAttr;
using testing::kPrompt;
using testing::paint;
using testing::printed;
using testing::PrintJobTest;
using testing::textLine;

TEST_F(PrintJobTest, FaultAtTheHeadersFirstByteThenRSendsTheWholeHeaderAgain) {
  load(2);
  port.refuseAt(0, 24);
  // Typed at a later virtual time, so the job finds no key at the fault and has to wait; that wait
  // is what records the prompted screen.
  host.type("R", kLater);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(), kHeader + printed(1, 2) + kPageBreak);
  expectFaultTones(1);

  ASSERT_EQ(host.keyWaitScreens().size(), 1u);
  // The prompt is 46 characters long, so the dots that load() put in row 25 must still show from
  // column 47 on.
  ScreenModel prompted = before;
  paint(prompted, 1, 72, "Stampo", kIndicatorAttr);
  paint(prompted, 25, 1, kPrompt, kIndicatorAttr);
  expectSameScreen(host.keyWaitScreens()[0], prompted);

  ScreenModel expected = afterJob();
  // A retry blanks columns 1 to 75 only; the dots in 76 to 80 stay.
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
  // Position 0 is offered once per attempt, as both are refused there. The second offer is the
  // retry, and the last screen presented by then is what the user sees as it begins.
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
    // Byte 19 + 4 = 23 lies inside the first text line, so the failure strikes with the header
    // already taken.
    if (position == kHeader.size() + 4) throw std::bad_alloc();
  });
  // Status 0 means that the program ended; a job that returns to the viewer gives -1.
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
    // Row 25 starts with a dot until the prompt's first letter replaces it, so this finds the
    // first screen that shows the prompt.
    if (screen.at(25, 1).glyph != 'S') continue;
    EXPECT_GE(time, high.start);
    EXPECT_LT(time, high.start + high.seconds);
    shown = true;
    break;
  }
  // Without this the test would pass when no screen ever showed the prompt.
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

// The hand-over is a separate step after the last byte, made once per job and with no cancel when
// it succeeds.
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

// By now the port has all the bytes, so a retry that went back to the text would print it twice.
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
  // Later than the first answer, so that it is still to come when the second job reaches its
  // fault.
  host.type("Q", 2 * kLater);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.finishAttempts(), 1);
  EXPECT_EQ(port.cancels(), 2);
  EXPECT_EQ(port.finished(), "");
  ScreenModel expected = afterJob();
  // A new job's first prompt is again in the indicator's colours, although the job before it had a
  // fault too.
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

// The refusal comes at opening, before a byte is sent, and error 68 offers no retry: hence no
// tone, no prompt and no key wait.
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
  // The message is 15 + 2 + 22 = 39 characters, which leaves the cursor in column 40 of the same
  // row.
  EXPECT_EQ(console.column(), 40);  // no line end after the message
}

// GiveUp and Retry both return -1, so only the bytes taken tell them apart; End gives status 0.
enum class Outcome { GiveUp, Retry, End };

struct AnswerCase {
  const char* name;
  KeyText key;
  Outcome outcome;
};

// PrintJobTest is a plain fixture, so the parameter comes from the second base.
class PrintJobAnswers : public PrintJobTest, public ::testing::WithParamInterface<AnswerCase> {};

// The key is typed while the job prints, before the fault: it is taken as the answer at once.
TEST_P(PrintJobAnswers, KeyTypedDuringTheJobAnswersTheFault) {
  load(0);
  port.refuseAt(5, 25);
  // No time is given, so the key is already waiting at the fault and no key wait is recorded.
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

// Letter case does not matter for Q and R. The extended key with Q's value must not pass for the
// letter, and any key but the two letters ends the program.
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
  // The prompt takes R alone; x and y must still be in the queue afterwards, in order, and then
  // nothing.
  host.typeText("Rxy");
  runJob();
  EXPECT_EQ(console.pollKey(), "x");
  EXPECT_EQ(console.pollKey(), "y");
  EXPECT_EQ(console.pollKey(), "");
}

TEST_F(PrintJobTest, ASecondFaultIsPromptedInSevenOnZero) {
  load(1);
  port.refuseAt(0, 24);
  // The retry sends the header from its start again, gets "Sta" through and is refused at the
  // fourth byte.
  port.refuseAt(3, 57);
  host.type("R", kLater);
  host.type("Q", 2 * kLater);
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(), "Sta");
  expectFaultTones(2);
  ASSERT_EQ(host.keyWaitScreens().size(), 2u);
  ScreenModel second = before;
  paint(second, 1, 72, "Stampo", kIndicatorAttr);
  // Blanks first, then the prompt over them: the retry cleared 75 columns and the second prompt
  // covers 46 of those.
  paint(second, 25, 1, std::string(75, ' '), kPlainAttr);
  paint(second, 25, 1, kPrompt, kPlainAttr);
  expectSameScreen(host.keyWaitScreens()[1], second);
}

TEST_F(PrintJobTest, RetriesAreUnlimited) {
  load(1);
  port.refuseAt(0, 24, 5);
  // One R for each of the five refusals; the sixth attempt goes through.
  host.typeText("RrRrR");
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(port.taken(), kHeader + printed(1, 1) + kPageBreak);
  expectFaultTones(5);
}

// A page holds 64 lines, so 128 lines give a break after 64, one after 128 and the closing one. If
// the retried break did not restart the count exactly once, the second break would move.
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
  // The refused byte is the first of the closing page break, so after Q the output ends with the
  // text.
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

// The fault falls after the seven bytes "Stampa ". Whether the waiting Q is gone afterwards shows
// if the job asked for an answer.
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

}  // namespace
}  // namespace brugnafo
