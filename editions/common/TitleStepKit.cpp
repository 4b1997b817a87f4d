// The shared pieces of both editions' title screens.
#include "editions/common/TitleStepKit.h"

#include "platform/Cp437.h"

namespace brugnafo::title {

std::string repeated(int count, const std::string& piece) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TitleStep step(int slot, int row, int column, const std::string& utf8, bool endsLine) {
  return TitleStep{slot, row, column, toCp437(utf8), endsLine};
}

std::vector<TitleStep> frameSteps() {
  const std::string frameRule =
      "│" + repeated(11, " ") + "╚" + repeated(14, "═") + "╤" + repeated(51, "═") + "╝";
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
      step(2, 9, 1, frameRule, kLine),
      step(2, 10, 1, "│" + repeated(25, " ") + "┌┘", kText),
      step(2, 11, 1, "│" + repeated(25, " ") + "│", kText),
      step(2, 12, 1, "│" + repeated(25, " ") + "│", kLine),
      step(2, 13, 1, "└" + repeated(25, "─") + "┘", kLine),
      step(2, 2, 77, "╔══╗", kLine),
      step(2, 3, 77, "╨", kLine),
      step(2, 3, 80, "║", kLine),
      step(2, 4, 80, "║", kLine),
      step(2, 5, 80, "║", kLine),
      step(2, 6, 80, "║", kLine),
      step(2, 7, 80, "║", kLine),
      step(2, 8, 80, "║", kLine),
      step(2, 9, 1, frameRule, kLine),
  };
}

std::vector<TitleStep> joined(std::initializer_list<std::vector<TitleStep>> parts) {
  std::vector<TitleStep> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace brugnafo::title
