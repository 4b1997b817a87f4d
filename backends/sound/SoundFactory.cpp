// Chooses the sound back end: ALSA when a device opens at the first tone, silence otherwise.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/sound/SoundFactory.h"

#include <strings.h>

#include <cstdlib>
#include <string>

#include "backends/sound/SoundOnDemand.h"

namespace brugnafo {
namespace {

bool soundTurnedOff() {
  const char* setting = std::getenv("BRUGNAFO_SOUND");
  return setting != nullptr && strcasecmp(setting, "off") == 0;
}

std::string soundDeviceName() {
  const char* name = std::getenv("BRUGNAFO_SOUND_DEVICE");
  return name != nullptr && *name != '\0' ? name : "default";
}

}  // namespace

std::unique_ptr<SoundDevice> openSoundDevice() {
  if (soundTurnedOff()) return std::make_unique<SilentSound>();
  return std::make_unique<SoundOnDemand>(soundDeviceName());
}

}  // namespace brugnafo
