// A sound device that opens the ALSA device when the first tone is due.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/sound/SoundOnDemand.h"

#include "backends/sound/AlsaSound.h"

namespace brugnafo {

void SoundOnDemand::startTone(double hz, double seconds) {
  if (!device_) {
    device_ = AlsaSound::open(deviceName_);
    if (!device_) device_ = std::make_unique<SilentSound>();
  }
  device_->startTone(hz, seconds);
}

}  // namespace brugnafo
