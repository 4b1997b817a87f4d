// The shared pieces of both editions' title screens.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "editions/common/TitleStepKit.h"

#include <utility>

namespace brugnafo::title {

// `count` must not be negative: the cast to an unsigned size would turn -1 into an enormous repeat
// count.
std::string repeated(int count, Cp437Text piece) {
  return piece.repeated(static_cast<std::size_t>(count));
}

TitleStep step(int slot, int row, int column, Cp437Text text, bool endsLine) {
  return TitleStep{slot, row, column, text.str(), endsLine};
}

// Takes text that is already CP437 bytes, such as `repeated` returns, and moves it into the step
// unconverted.
TitleStep builtStep(int slot, int row, int column, std::string cp437, bool endsLine) {
  return TitleStep{slot, row, column, std::move(cp437), endsLine};
}

std::vector<TitleStep> frameSteps() {
  // Fills row 9 exactly: 1 + 11 + 1 + 14 + 1 + 51 + 1 = 80 columns, which puts ╤ in column 28 and
  // ╝ in column 80, under the right-hand edge. Changing one count means adjusting another.
  const std::string frameRule = Cp437Text("│").str() + repeated(11, " ") + Cp437Text("╚").str() +
                                repeated(14, "═") + Cp437Text("╤").str() + repeated(51, "═") +
                                Cp437Text("╝").str();
  // Order matters, since later steps draw over earlier ones. The box rows 10 to 12 write 25 blanks
  // over columns 2 to 26, so text inside the box has to come after these steps.
  return {
      step(2, 2, 2, "║ ║   ╔═══════════════════╗", kLine),
      step(2, 3, 1, "═╬═║═══╝", kLine),
      step(2, 3, 28, "╚╡", kLine),
      step(2, 4, 1, "═║═╬════╡", kLine),
      step(2, 5, 2, "║ ║ ", kLine),
      step(2, 6, 2, "║ ║ ", kLine),
      step(2, 7, 2, "║ ╚═══════════╗", kText),
      step(2, 7, 24, "┬", kText),
      step(2, 8, 1, "┌╚══════════╗  ╚═══════╛        Software  Zamperlonigraviuto -^-> ", kLine),
      builtStep(2, 9, 1, frameRule, kLine),
      builtStep(2, 10, 1, Cp437Text("│").str() + repeated(25, " ") + Cp437Text("┌┘").str(), kText),
      builtStep(2, 11, 1, Cp437Text("│").str() + repeated(25, " ") + Cp437Text("│").str(), kText),
      builtStep(2, 12, 1, Cp437Text("│").str() + repeated(25, " ") + Cp437Text("│").str(), kLine),
      builtStep(2, 13, 1, Cp437Text("└").str() + repeated(25, "─") + Cp437Text("┘").str(), kLine),
      step(2, 2, 77, "╔══╗", kLine),
      step(2, 3, 77, "╨", kLine),
      step(2, 3, 80, "║", kLine),
      step(2, 4, 80, "║", kLine),
      step(2, 5, 80, "║", kLine),
      step(2, 6, 80, "║", kLine),
      step(2, 7, 80, "║", kLine),
      step(2, 8, 80, "║", kLine),
      builtStep(2, 9, 1, frameRule, kLine),
  };
}

// Keeps the order of the parts and of the steps in each, which is the drawing order; an empty part
// adds nothing.
std::vector<TitleStep> joined(std::initializer_list<std::vector<TitleStep>> parts) {
  std::vector<TitleStep> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace brugnafo::title
