// The title screen: the edition's drawing steps in the colours of the colour slots.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "state/ProgramState.h"

namespace brugnafo {

// Draws the edition's title steps group by group: each run of steps with the same slot is drawn
// in that slot's colour on the slot-0 background, both rounded half to even; the screen is
// cleared once, after the first group's colour is set. Returns without waiting for a key.
// A colour the console refuses raises error 5 at the start of its group; a rounded value outside
// the 16-bit range raises Overflow (6).
void showTitleScreen(ProgramState& state);

// The colour number for a slot value: the nearest integer, halves to the even one.
int colourNumber(float slotValue);

}  // namespace brugnafo
