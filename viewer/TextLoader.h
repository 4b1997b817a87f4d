// Loading a text into the line table as display lines of at most 80 characters.
#pragma once

#include <string>

#include "state/ProgramState.h"

namespace brugnafo {

// Slots a text's own lines may fill; the last two slots hold the end lines.
inline constexpr int kTextSlots = LineTable::kLastSlot - 2;

// Shows currentFile: the missing-file notice for an empty name or an empty file, otherwise the
// loaded text in the viewer until the user leaves it with End.
void viewText(ProgramState& state);

// Fills the line table from the file named currentFile, which is not empty, and appends the two
// end lines. A text longer than the table stops at its last text slot and the rest is not read.
void loadText(ProgramState& state);

// Appends one input line cut into display lines of 80; false once the text slots are full.
bool appendSplitLine(ProgramState& state, const std::string& line);

}  // namespace brugnafo
