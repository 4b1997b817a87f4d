// Tones through the page's WebAudio square-wave oscillator.
#pragma once

#include "platform/SoundDevice.h"

namespace brugnafo {

class WebSound final : public SoundDevice {
 public:
  void startTone(double hz, double seconds) override;
};

}  // namespace brugnafo
