// What the Console needs from the machine: a clock, a place to show the screen, a bell and keys.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <limits>
#include <span>

#include "platform/KeyText.h"
#include "platform/ScreenModel.h"

namespace brugnafo {

inline constexpr double kForever = std::numeric_limits<double>::infinity();

// Why a host can go on no more. A host never throws to say so: it answers ended(), which the
// Console asks after every call, and does nothing from then on.
enum class HostEnd { None, TerminalLost, Restart };

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;

  // Monotonic time in seconds.
  virtual double now() = 0;
  // Appends every key that has arrived, without waiting. How many may wait is the Console's
  // rule, not the host's.
  virtual void collectKeys(KeyQueue& keys) = 0;
  // Shows the screen: writes what changed since the last call. `shifts` are the band shifts
  // made since then, oldest first, for a host that can replay them more cheaply.
  virtual void present(const ScreenModel& screen, std::span<const RowShift> shifts) = 0;
  // Sleeps until keys may have arrived, the screen needs showing again, or `deadline` (on the
  // now() scale; kForever for none) has passed. Arrived keys are appended. May return early.
  virtual void wait(double deadline, KeyQueue& keys) = 0;
  // Rings the bell, every time it is asked; the Console spaces the bells.
  virtual void ringBell() = 0;
  // The last frame of a run: shows `screen` and gives the screen back, the cursor below row
  // `cursorRow` where that matters. Never throws.
  virtual void finish(const ScreenModel& screen, std::span<const RowShift> shifts,
                      int cursorRow) noexcept = 0;
  // Whether the host can go on, asked after each call above.
  virtual HostEnd ended() const { return HostEnd::None; }
};

}  // namespace brugnafo
