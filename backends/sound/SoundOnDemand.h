// A sound device that opens the ALSA device when the first tone is due.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "platform/SoundDevice.h"

namespace brugnafo {

// Most runs sound no tone, or only later: the sound library and the device are opened at the
// first tone (a few milliseconds then, instead of at every start), and when either cannot be
// opened every tone is silent, as when sound is off.
class SoundOnDemand final : public SoundDevice {
 public:
  explicit SoundOnDemand(std::string deviceName) : deviceName_(std::move(deviceName)) {}

  void startTone(double hz, double seconds) override;

  // The device the tones go to: null before the first tone, then the ALSA device or silence.
  SoundDevice* device() const { return device_.get(); }

 private:
  std::string deviceName_;
  std::unique_ptr<SoundDevice> device_;
};

}  // namespace brugnafo
