// loadColourSlots: reads the colour settings file into the colour slots and applies the defaults.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/ColourSettings.h"

#include <cmath>

#include "platform/PlatformError.h"
#include "shell/NumberFromText.h"

namespace brugnafo {
namespace {

constexpr float kDefaultForeground = 7;
constexpr int kFirstForegroundSlot = 1;
constexpr int kLastForegroundSlot = 10;
// The smallest magnitude that rounds past the largest float: halfway above it.
constexpr double kFloatOverflow = 0x1.ffffffp127;

float toSlotValue(double value) {
  if (std::fabs(value) >= kFloatOverflow) {
    raisePlatformError(ErrorCode::Overflow, "loadColourSlots");
  }
  return static_cast<float>(value);
}

void readSlots(ProgramState& state) {
  FileStore& files = state.files;
  files.openLines(kColourSettingsFile);
  for (std::size_t index = 0; index < state.colourSlots.size() && !files.atEnd(); ++index) {
    try {
      state.colourSlots[index] = toSlotValue(numberFromText(files.readLine()));
    } catch (const PlatformError& error) {
      throw PlatformError(error.code(), error.where(), colourSettingsLine(static_cast<int>(index)));
    }
  }
  files.closeFile();
}

// Negative zero compares equal to 0 and gets the default too.
void applyDefaults(ColourSlots& slots) {
  for (int slot = kFirstForegroundSlot; slot <= kLastForegroundSlot; ++slot) {
    if (slots[slot] == 0) slots[slot] = kDefaultForeground;
  }
}

}  // namespace

std::string colourSettingsLine(int slot) {
  return std::string(kColourSettingsFile) + ", line " + std::to_string(slot + 1);
}

void loadColourSlots(ProgramState& state) {
  const auto length = state.files.probeLength(kColourSettingsFile);
  state.files.closeFile();
  if (length != 0) readSlots(state);
  applyDefaults(state.colourSlots);
}

}  // namespace brugnafo
