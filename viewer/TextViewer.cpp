// Viewer page, status numbers and one-line scrolling with the band scroll.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "viewer/TextViewer.h"

#include <cstdint>
#include <string>

#include "platform/Cp437Text.h"

namespace brugnafo {
namespace {

constexpr int kWindowRows = 19;
constexpr int kLeastLinesToScroll = 19;
// The status starts at column 3 of row 23, in the blanks that come before the help text of
// either edition.
constexpr int kStatusColumn = 3;
// Up to this window offset both numbers fit the field; past it only the first one is shown.
constexpr std::int64_t kLargestFullStatus = 99999;

// The characters putNumberField writes for a whole number.
int numberFieldWidth(std::int64_t value) {
  const int digits = static_cast<int>(std::to_string(value).size());
  return digits <= 3 ? 3 : digits + 1;
}

const std::string& topLine() {
  static const std::string text =
      "Funzione di visualizzazione testi ASCII  [ di Zamperlonigraviuto. -^-> ]       ";
  return text;
}

std::string border(Cp437Text left, Cp437Text right) {
  return left.str() + Cp437Text("─").repeated(77) + right.str();
}

}  // namespace

void TextViewer::drawPage() {
  Console& console = state_.console;
  const Edition& edition = state_.edition;
  console.setColour(7, 0);
  console.clearScreen();
  for (int i = 1; i <= kWindowRows; ++i) {
    console.moveCursor(i + 1, 1);
    console.putText(state_.lineTable.slot(i));
  }
  console.setColour(7, 9);
  console.moveCursor(21, 1);
  console.putLine(border("┌", "┐"));
  console.moveCursor(22, 1);
  console.putText(edition.helpRow22A);
  console.putText("\x19");
  console.putText(edition.helpRow22B);
  console.putText("\x18");
  console.putLine(edition.helpRow22C);
  console.moveCursor(23, 1);
  console.putText(edition.helpRow23);
  console.moveCursor(24, 1);
  console.putText(border("└", "┘"));
  console.moveCursor(1, 1);
  console.putText(topLine());
  console.setColour(7, 0);
  scrollOffset_ = 0;
  statusReach_ = 0;
  state_.place.screen = ScreenPlace::Screen::Viewer;
  state_.place.topLine = 1;
}

// Back to the top from a window a few lines down: the lines still in view move down by as many
// rows. The console is told so first, that the terminal may scroll them rather than have them
// drawn again; the page is then drawn as always.
void TextViewer::drawPageFromTop() {
  if (scrollOffset_ > 0 && scrollOffset_ < kWindowRows) {
    for (std::int64_t k = 0; k < scrollOffset_; ++k) state_.console.scrollRows(BandDirection::Down);
  }
  drawPage();
}

void TextViewer::writeStatus() {
  Console& console = state_.console;
  console.setColour(7, 9);
  console.moveCursor(23, kStatusColumn);
  int written = numberFieldWidth(scrollOffset_);
  console.putNumberField(static_cast<double>(scrollOffset_));
  if (scrollOffset_ <= kLargestFullStatus) {
    console.putText(" To ");
    console.putNumberField(static_cast<double>(scrollOffset_ + kWindowRows));
    written += 4 + numberFieldWidth(scrollOffset_ + kWindowRows);
  }
  // Only the status's own cells are written: where the last one reached further, those cells
  // are blanked, so a shorter status leaves no digits behind; the cells past it stay as they are.
  if (written < statusReach_) console.putText(std::string(statusReach_ - written, ' '));
  statusReach_ = written;
  console.setColour(7, 0);
}

void TextViewer::scrollOneLine(BandDirection direction) {
  Console& console = state_.console;
  if (direction == BandDirection::Up) {
    if (scrollOffset_ - 1 < 0) {
      scrollOffset_ = 0;
      console.playTone(500, 1);
      return;
    }
    --scrollOffset_;
    console.scrollRows(BandDirection::Down);
    console.moveCursor(2, 1);
    console.putTextField(state_.lineTable.slot(scrollOffset_ + 1));
  } else {
    if (!state_.lineTable.reaches(scrollOffset_ + 1)) {
      console.playTone(300, 1);
      return;
    }
    ++scrollOffset_;
    console.scrollRows(BandDirection::Up);
    console.moveCursor(20, 1);
    console.putTextField(state_.lineTable.slot(scrollOffset_ + kWindowRows));
  }
  state_.place.topLine = scrollOffset_ + 1;
  console.putLine("");
}

void TextViewer::browse() {
  drawPage();
  for (;;) {
    const KeyText key = state_.console.waitForKey();
    writeStatus();
    if (isExtendedKey(key, ScanCode::Up)) {
      scrollOneLine(BandDirection::Up);
    } else if (isExtendedKey(key, ScanCode::Down)) {
      if (state_.lineTable.reaches(kLeastLinesToScroll)) scrollOneLine(BandDirection::Down);
    } else if (isExtendedKey(key, ScanCode::Home)) {
      drawPageFromTop();
    } else if (isExtendedKey(key, ScanCode::End)) {
      state_.console.beep();
      return;
    } else if ((key == "P" || key == "p") && state_.printing != nullptr) {
      state_.printing->printText(state_);
      drawPage();
    }
  }
}

void browseText(ProgramState& state) {
  TextViewer(state).browse();
}

}  // namespace brugnafo
