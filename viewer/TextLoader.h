// Loading a text into the line table as display lines of at most 80 characters.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "state/ProgramState.h"

namespace brugnafo {

// Shows currentFile: the missing-file notice for an empty name or an empty file, otherwise the
// loaded text in the viewer until the user leaves it with End.
void viewText(ProgramState& state);

// Reads the file named currentFile, which is not empty, whole into the line table and closes
// it: its display lines, then the line of 72 blanks and the end message. Its errors (a line too
// long, a read that fails, no memory for it) end the load before anything is shown.
void loadText(ProgramState& state);

}  // namespace brugnafo
