// The notice for a text that is not on the disk: alarm, message, one key.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "state/ProgramState.h"

namespace brugnafo {

// Closes the probed file (if any) before it returns.
void showMissingFileNotice(ProgramState& state, std::string name);

}  // namespace brugnafo
