// The runtime's error report: the message and where it happened, then one key to end.
#pragma once

#include "platform/Console.h"
#include "platform/PlatformError.h"
#include "platform/ProgramEnd.h"

namespace brugnafo {

// Writes the report on a new line, waits for one key and returns the exit status to end with.
int showErrorReport(Console& console, const PlatformError& error);

}  // namespace brugnafo
