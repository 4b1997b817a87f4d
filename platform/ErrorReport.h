// The runtime's error report: the message and where it happened, then one key to end.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/Console.h"
#include "platform/PlatformError.h"

namespace brugnafo {

// The report's line: "<message> in <operation>", then " (<subject>)" when the error names what
// it was working on, e.g. "Path/File access error in probeLength (00)".
std::string errorReportLine(const PlatformError& error);

// Writes the report on a new line and waits for one key.
void showErrorReport(Console& console, const PlatformError& error);

}  // namespace brugnafo
