// Contents menu: the frame, the titles, and the key rules that pick an entry or end the program.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/ContentsMenu.h"

#include <string>

#include "platform/Cp437Text.h"
#include "shell/Program.h"

namespace brugnafo {
namespace {

// Two columns of 11 give the 22 entries: numbers 1 to 11 are A to K on the left, 12 to 22 are L to
// V on the right.
constexpr int kEntriesPerColumn = 11;
constexpr std::size_t kTitleWidth = 32;

// "║ ║ A", 36 blanks, "L": the letter pair of one menu row.
std::string letterRow(char left, char right) {
  // Written from column 2, the bars and blank put the left letter in column 6 and the right one in
  // column 43, two columns before the titles that drawTitles places at 8 and 45.
  constexpr Cp437Text kBars{"║ ║ "};
  return kBars.str() + left + std::string(36, ' ') + right;
}

void drawFrame(ProgramState& state) {
  Console& console = state.console;
  console.moveCursor(1, 2);
  console.putLine(Cp437Text("║ ║ BRUGNAFO  [ menù di visualizzazione testi ASCII ]  Esc=fine."));
  if (state.edition.menuDoubleRules) {
    console.moveCursor(2, 1);
    console.putLine(Cp437Text("═║═╬").str() + Cp437Text("═").repeated(76));
    console.moveCursor(3, 1);
    console.putLine(Cp437Text("═╬═║").str() + Cp437Text("═").repeated(76));
  }
  constexpr Cp437Text bars{"║ ║"};
  for (int k = 1; k <= kEntriesPerColumn; ++k) {
    // Entries take the even rows, from 4 for k = 1 to 24 for k = 11.
    const int row = 2 * k + 2;
    const std::string pair =
        letterRow(static_cast<char>('A' + k - 1), static_cast<char>('L' + k - 1));
    const bool last = k == kEntriesPerColumn;
    // The odd rows between entries, 5 to 23, get bars alone; the first entry has none above it, as
    // row 3 may hold a double rule.
    if (k > 1) {
      console.moveCursor(row - 1, 2);
      last ? console.putText(bars) : console.putLine(bars);
    }
    console.moveCursor(row, 2);
    last ? console.putText(pair) : console.putLine(pair);
  }
}

void drawTitles(ProgramState& state) {
  Console& console = state.console;
  for (int column : {8, 45}) {
    const int first = column == 8 ? 1 : kEntriesPerColumn + 1;
    for (int k = 1; k <= kEntriesPerColumn; ++k) {
      console.moveCursor(2 * k + 2, column);
      // Titles count from 1, so the right column starts at index 12. The cut at 32 keeps a left
      // title within columns 8 to 39, clear of the right letter.
      console.putText(
          std::string_view(state.contents.titles[first + k - 1]).substr(0, kTitleWidth));
    }
  }
}

// Texts compare character by character by unsigned code; a text that starts another sorts first.
int compareKeyTexts(const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string upperCased(std::string key) {
  for (char& c : key) {
    // Only ASCII letters change; other bytes, accented ones included, pass through.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

}  // namespace

void drawContentsMenu(ProgramState& state) {
  state.place.screen = ScreenPlace::Screen::Menu;
  state.console.setColour(0, 9);
  state.console.clearScreen();
  state.console.setColour(7, 9);
  drawFrame(state);
  state.console.setColour(15, 9);
  drawTitles(state);
}

void runContentsMenu(ProgramState& state) {
  drawContentsMenu(state);
  for (;;) {
    const KeyText key = state.console.waitForKey();
    if (key == "\x1b") quitProgram(state);
    const std::string upper = upperCased(key);
    // An empty key sorts before "A" and is skipped here, so upper[0] below exists and lies between
    // A and V.
    if (compareKeyTexts(upper, "A") < 0 || compareKeyTexts(upper, "V") > 0) continue;
    // 'A' is 65 and gives entry 1, 'V' is 86 and gives 22.
    const int entry = static_cast<unsigned char>(upper[0]) - 64;
    state.currentFile = state.contents.fileNames[entry];
    state.place.entry = entry;
    return;
  }
}

}  // namespace brugnafo
