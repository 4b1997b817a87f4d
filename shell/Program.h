// The program's spine: start-up, the main loop between viewer and menu, and the orderly end.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Disk.h"
#include "platform/ProgramEnd.h"
#include "state/ProgramState.h"

namespace brugnafo {

// Runs the reader until it ends and returns how: Esc in the menu, the printer's abort message,
// the error report after its key (any failure of the run, running out of memory included), the
// terminal gone, or a new start asked for.
RunEnd runProgram(ProgramState& state);

// Runs the reader on `disk`, or on the disk that `openDisk` opens; `started`, when given, sees
// the state before the run begins. A disk that cannot be opened, or a failure no report covers,
// ends the run as Failed.
RunEnd runReader(const Edition& edition, Console& console, std::unique_ptr<Disk> disk,
                 TextPrinting* printing,
                 const std::function<void(const ProgramState&)>& started = {});
RunEnd runReader(const Edition& edition, Console& console,
                 const std::function<std::unique_ptr<Disk>()>& openDisk, TextPrinting* printing,
                 const std::function<void(const ProgramState&)>& started = {});

void startUp(ProgramState& state);
// Empties the line table: every slot reads empty and its text is let go.
void clearLineTable(ProgramState& state);
[[noreturn]] void quitProgram(ProgramState& state);

}  // namespace brugnafo
