// Loading a text into the line table as display lines of at most 80 characters.
#pragma once

#include <cstdint>

#include "state/ProgramState.h"

namespace brugnafo {

// Slots read as soon as a text is opened: a text that fits in them is read whole, its errors
// included, before the viewer shows it; a longer one is read on as the viewer and the print job
// go down it.
inline constexpr std::int64_t kSlotsReadAtOnce = 601;

// Shows currentFile: the missing-file notice for an empty name or an empty file, otherwise the
// loaded text in the viewer until the user leaves it with End.
void viewText(ProgramState& state);

// Opens the file named currentFile, which is not empty, as the line table's text: its display
// lines, then the line of 72 blanks and the end message.
void loadText(ProgramState& state);

}  // namespace brugnafo
