// The colour settings file brucolor.xam and the title screen's colour slots it fills.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "state/ProgramState.h"

namespace brugnafo {

inline constexpr const char* kColourSettingsFile = "brucolor.xam";

// Reads brucolor.xam, one number per line, line n into slot n - 1, then gives every slot from 1
// to 10 that still holds 0 the colour 7. A missing file is left behind empty by the probe. Lines
// after the 21st are not read. A value beyond the single-precision range raises Overflow (6).
// Every error raised while a line is read or converted names the file and that line.
void loadColourSlots(ProgramState& state);

// What an error about the value of `slot` names: the line of the file that slot was read from,
// "brucolor.xam, line 3" for slot 2.
std::string colourSettingsLine(int slot);

}  // namespace brugnafo
