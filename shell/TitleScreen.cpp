// showTitleScreen: draws the edition's title steps, one colour per group of steps.
#include "shell/TitleScreen.h"

#include <cmath>

#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

void setGroupColour(ProgramState& state, int slot) {
  const int foreground = colourNumber(state.colourSlots[slot]);
  const int background = colourNumber(state.colourSlots[0]);
  state.console.setColour(foreground, background);
}

void drawStep(Console& console, const TitleStep& step) {
  console.moveCursor(step.row, step.column);
  if (step.endsLine) {
    console.putLine(step.text);
  } else {
    console.putText(step.text);
  }
}

}  // namespace

int colourNumber(float slotValue) {
  const double value = slotValue;
  const double below = std::floor(value);
  const double fraction = value - below;
  double nearest = fraction < 0.5 ? below : below + 1;
  if (fraction == 0.5 && std::fmod(below, 2.0) == 0) nearest = below;
  if (!(nearest >= -32768.0 && nearest <= 32767.0)) {
    raisePlatformError(ErrorCode::Overflow, "showTitleScreen");
  }
  return static_cast<int>(nearest);
}

void showTitleScreen(ProgramState& state) {
  const auto& steps = state.edition.titleSteps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool startsGroup = i == 0 || steps[i].slot != steps[i - 1].slot;
    if (startsGroup) setGroupColour(state, steps[i].slot);
    if (i == 0) state.console.clearScreen();
    drawStep(state.console, steps[i]);
  }
}

}  // namespace brugnafo
