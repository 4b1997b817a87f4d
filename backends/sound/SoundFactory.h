// Chooses the sound back end: ALSA when a device opens at the first tone, silence otherwise.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "platform/SoundDevice.h"

namespace brugnafo {

// BRUGNAFO_SOUND=off turns sound off; BRUGNAFO_SOUND_DEVICE names the ALSA device (else
// "default"), opened with its library at the first tone (SoundOnDemand). Falls back to silence
// when the library or the device does not open; never prints anything.
std::unique_ptr<SoundDevice> openSoundDevice();

}  // namespace brugnafo
