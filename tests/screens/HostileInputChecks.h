// What the hostile-input tests check on every run: the screens as the terminal shows them, and
// the platform's report.
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Every screen the program shows is also rendered as the terminal back end renders it and
// replayed in libvterm: the bytes must keep to the renderer's own sequences and the emulated
// terminal must show the screen model cell by cell, whatever bytes the files held.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "backends/terminal/TerminalRenderer.h"
#include "platform/ScreenModel.h"
#include "tests/screens/RenderedScreenCheck.h"
#include "tests/screens/TerminalOutputGrammar.h"
#include "tests/support/Golden.h"
#include "tests/support/ProgramFixture.h"

namespace brugnafo::testing {

inline const KeyText kEnd = extendedKey(ScanCode::End);
inline constexpr double kTitleKeyAt = 1;
inline constexpr double kLaterKeyAt = 100;  // far past the notice's alarm and any tone

// Renders each screen the program showed, in order, as the terminal back end does, and replays
// the bytes in libvterm. Returns the first problem, or an empty text.
inline std::string terminalMismatch(const HeadlessHost& host) {
  TerminalRenderer renderer(ColourMode::TrueColour, true, true);
  testing::EmulatedScreen terminal;
  const testing::TerminalOutputGrammar grammar;
  int index = 0;
  for (const auto& [at, screen] : host.presented()) {
    const std::string frame = renderer.render(screen, {});
    if (const auto foreign = grammar.firstForeign(frame)) {
      return "screen " + std::to_string(index) + ": foreign bytes " + foreign->bytes;
    }
    terminal.feed(frame);
    if (const auto difference = terminal.firstDifference(screen)) {
      return "screen " + std::to_string(index) + ": " + *difference;
    }
    ++index;
  }
  return {};
}

// The row whose columns 1 onwards hold `text`, or 0.
inline int rowStartingWith(const ScreenModel& screen, const std::string& text) {
  for (int row = 1; row <= ScreenModel::Rows; ++row) {
    if (rowBytes(screen, row, 1, static_cast<int>(text.size())) == text) return row;
  }
  return 0;
}

// The platform's report on `screen`: the message row, exactly `message` and blanks after it,
// and the key prompt right under it.
inline ::testing::AssertionResult showsReport(const ScreenModel& screen,
                                              const std::string& message) {
  const int row = rowStartingWith(screen, message);
  if (row == 0) return ::testing::AssertionFailure() << "no row starts with \"" << message << '"';
  const auto length = static_cast<int>(message.size());
  if (length < ScreenModel::Columns && rowBytes(screen, row, length + 1, ScreenModel::Columns) !=
                                           std::string(ScreenModel::Columns - length, ' ')) {
    return ::testing::AssertionFailure() << "row " << row << " goes on after \"" << message
                                         << "\": " << rowBytes(screen, row, 1, 80);
  }
  if (row == ScreenModel::Rows ||
      rowBytes(screen, row + 1, 1, 31) != "Hit any key to return to system") {
    return ::testing::AssertionFailure() << "no key prompt under the message on row " << row;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace brugnafo::testing
