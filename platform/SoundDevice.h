// A device that sounds one square-wave tone at a time in the background.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace brugnafo {

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Starts a tone of `hz` for `seconds` and returns at once; the tone stops by itself. The
  // caller never starts a tone before the previous one has ended by the clock.
  virtual void startTone(double hz, double seconds) = 0;
};

// Makes no sound; the Console keeps the tones' timing all the same.
class SilentSound final : public SoundDevice {
 public:
  void startTone(double, double) override {}
};

}  // namespace brugnafo
