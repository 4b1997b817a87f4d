// What the Console needs from the machine: a clock, a place to show the screen, a bell and keys.
#pragma once

#include <limits>
#include <span>

#include "platform/KeyText.h"
#include "platform/ScreenModel.h"

namespace brugnafo {

inline constexpr double kForever = std::numeric_limits<double>::infinity();

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;

  // Monotonic time in seconds.
  virtual double now() = 0;
  // Appends the keys that have arrived, without waiting.
  virtual void collectKeys(KeyQueue& keys) = 0;
  // Shows the screen: writes what changed since the last call. `shifts` are the band shifts
  // made since then, oldest first, for a host that can replay them more cheaply.
  virtual void present(const ScreenModel& screen, std::span<const RowShift> shifts) = 0;
  // Sleeps until keys may have arrived, the screen needs showing again, or `deadline` (on the
  // now() scale; kForever for none) has passed. Arrived keys are appended. May return early.
  virtual void wait(double deadline, KeyQueue& keys) = 0;
  // Rings the terminal's bell.
  virtual void ringBell() = 0;
};

}  // namespace brugnafo
