// The program's spine: start-up, the main loop between viewer and menu, and the orderly end.
#pragma once

#include "state/ProgramState.h"

namespace brugnafo {

// Runs the reader until it ends and returns the exit status: 0 after Esc in the menu or the
// printer's abort message, 1 after the error report or when the terminal is gone.
int runProgram(ProgramState& state);

void startUp(ProgramState& state);
// Empties slots 1 to lineCount + 1 of the line table.
void clearLineTable(ProgramState& state);
[[noreturn]] void quitProgram(ProgramState& state);

}  // namespace brugnafo
