// Keys typed ahead keep their order and effect but never hide a screen: every screen drawn
// before a key is taken is shown.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backends/disk/MemoryDisk.h"
#include "backends/headless/HeadlessHost.h"
#include "backends/headless/ScriptedPrinterPort.h"
#include "editions/Editions.h"
#include "platform/Cp437.h"
#include "platform/FileStore.h"
#include "printing/PrintJob.h"
#include "printing/PrinterChannel.h"
#include "state/ProgramState.h"
#include "tests/support/Golden.h"
#include "tests/support/ProgramFixture.h"
#include "viewer/TextViewer.h"

namespace brugnafo {
namespace {

using testing::ReaderFixture;
using testing::rowBytes;

// Whether any screen shown has `text` (CP437) on `row` from `column` on.
bool everShown(const HeadlessHost& host, int row, int column, const std::string& text) {
  const int last = column + static_cast<int>(text.size()) - 1;
  for (const auto& [at, screen] : host.presented()) {
    if (rowBytes(screen, row, column, last) == text) return true;
  }
  return false;
}

class TypeAheadTest : public ::testing::TestWithParam<const Edition*> {
 protected:
  ReaderFixture reader{*GetParam()};
};

// A key typed before the title screen is drawn leaves it at once, but only once it was shown;
// keys typed ahead into the missing-file notice end it only once its prompt and the missing
// name were shown; the menu follows.
TEST_P(TypeAheadTest, TitleAndNoticeAreShownBeforeTheKeysTypedAheadAct) {
  const Edition& edition = *GetParam();
  reader.host.typeText(" x");  // both there from the start; no opening text "00" on the disk
  EXPECT_EQ(reader.run(), -1);
  const std::string& prompt = edition.missingFilePrompt;
  EXPECT_TRUE(everShown(reader.host, 15, 30, prompt)) << "the notice's prompt was never shown";
  EXPECT_TRUE(everShown(reader.host, 1, 1, toCp437("Il file [00] non è presente sul disco. ")));
  EXPECT_EQ(rowBytes(reader.screen(), 1, 6, 13), "BRUGNAFO") << "the menu follows the notice";
  // The title screen was shown before the notice: the first screen shown is not blank.
  ASSERT_FALSE(reader.host.presented().empty());
  const ScreenModel& first = reader.host.presented().front().second;
  bool drawn = false;
  for (int row = 1; row <= ScreenModel::Rows; ++row)
    drawn |= rowBytes(first, row) != std::string(80, ' ');
  EXPECT_TRUE(drawn) << "the title screen was never shown";
  EXPECT_EQ(reader.host.presented().front().first, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Editions, TypeAheadTest,
                         ::testing::Values(&issue8Edition(), &issue10Edition()),
                         [](const auto& info) { return info.param->name; });

// "pq" typed as one input with the printer out of paper: the fault prompt is shown before the q
// that answers it is taken.
TEST(PrinterFaultTypeAheadTest, FaultPromptIsShownBeforeTheAnswerTypedAheadActs) {
  HeadlessHost host;
  RecordingSound sound{host};
  Console console{host, sound};
  FileStore files{memoryDisk({})};
  ProgramState state{issue8Edition(), console, files};
  ScriptedPrinterPort port;
  PrinterChannel channel{port};
  PrintJob job{channel};
  state.printing = &job;
  state.currentFile = "00";
  state.lineTable.load("Una riga di prova\r\n", "T");
  TextViewer(state).drawPage();
  port.refuseAt(0, 27);
  host.typeText("q");  // typed together with the p that started the job
  job.printText(state);
  EXPECT_TRUE(everShown(host, 25, 1, "Stampante fuori linea  Q=abortisce  R=riprova "));
  EXPECT_EQ(console.pollKey(), "") << "the q answered the prompt";
}

}  // namespace
}  // namespace brugnafo
