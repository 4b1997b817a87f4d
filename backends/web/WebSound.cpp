// Hands each tone to the page, which sounds it once the browser allows audio.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/web/WebSound.h"

#include "backends/web/WebBridge.h"

namespace brugnafo {

void WebSound::startTone(double hz, double seconds) {
  brugnafo_web_tone(hz, seconds);
}

}  // namespace brugnafo
