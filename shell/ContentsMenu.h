// The contents menu: the 22 titles under the letters A to V, answered by one key.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "state/ProgramState.h"

namespace brugnafo {

void drawContentsMenu(ProgramState& state);
// Sets currentFile from a letter A to V (either case), or ends the program on Esc.
void runContentsMenu(ProgramState& state);

}  // namespace brugnafo
