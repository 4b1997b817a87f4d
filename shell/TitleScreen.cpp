// showTitleScreen: draws the edition's title steps, one colour per group of steps.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/TitleScreen.h"

#include <cmath>

#include "platform/PlatformError.h"
#include "shell/ColourSettings.h"

namespace brugnafo {
namespace {

// Every slot value that can be refused came from a line of the colour settings file (the
// defaults are valid), so an error here names that line: the foreground's when the foreground
// is the wrong one, else the background's.
void setGroupColour(ProgramState& state, int slot) {
  int blamed = slot;
  try {
    const int foreground = colourNumber(state.colourSlots[slot]);
    const bool foregroundValid = foreground >= 0 && foreground <= 31;
    blamed = 0;
    const int background = colourNumber(state.colourSlots[0]);
    if (!foregroundValid) blamed = slot;
    state.console.setColour(foreground, background);
  } catch (const PlatformError& error) {
    throw PlatformError(error.code(), error.where(), colourSettingsLine(blamed));
  }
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
  state.place.screen = ScreenPlace::Screen::Title;
  const auto& steps = state.edition.titleSteps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool startsGroup = i == 0 || steps[i].slot != steps[i - 1].slot;
    if (startsGroup) setGroupColour(state, steps[i].slot);
    if (i == 0) state.console.clearScreen();
    drawStep(state.console, steps[i]);
  }
}

}  // namespace brugnafo
