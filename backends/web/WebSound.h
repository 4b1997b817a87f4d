// Tones through the page's WebAudio square-wave oscillator.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/SoundDevice.h"

namespace brugnafo {

class WebSound final : public SoundDevice {
 public:
  void startTone(double hz, double seconds) override;
};

}  // namespace brugnafo
