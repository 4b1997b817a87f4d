// The print job's test fixture: the reader's state on the headless console with a scripted
// printer, the texts a job prints and the screens it leaves.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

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
#include "viewer/TextViewer.h"

namespace brugnafo::testing {

inline const std::string kHeader = "Stampa file [ 00]\r\n";
inline const std::string kPageBreak = "\f\r\n";
inline const std::string kPrompt = "Stampante fuori linea  Q=abortisce  R=riprova ";
inline constexpr std::uint8_t kIndicatorAttr = makeAttr(7, 9, false);
inline constexpr std::uint8_t kPlainAttr = makeAttr(7, 0, false);
inline constexpr double kLater = 10;  // a virtual time well after the job has reached its fault

inline std::string textLine(int n) {
  return "Riga " + std::to_string(n) + " del testo di prova";
}

// Display lines from..to as the printer gets them.
inline std::string printed(int from, int to) {
  std::string bytes;
  for (int n = from; n <= to; ++n) bytes += textLine(n) + "\r\n";
  return bytes;
}

// Writes `text` into the expected screen at row, column in one attribute.
inline void paint(ScreenModel& screen, int row, int column, const std::string& text,
                  std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.at(row, column + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

inline void expectSameScreen(const ScreenModel& actual, const ScreenModel& expected) {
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

inline std::string abortMessage(int code) {
  return "errore numero  " + std::to_string(code) + "   programma abortito ";
}

inline ScreenModel abortScreen(int code) {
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

}  // namespace brugnafo::testing
