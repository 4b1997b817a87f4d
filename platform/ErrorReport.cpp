// The runtime's error report, written where the output position stands.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ErrorReport.h"

#include <string>

namespace brugnafo {

std::string errorReportLine(const PlatformError& error) {
  std::string line = std::string(errorMessage(error.code())) + " in " + error.where();
  if (!error.subject().empty()) line += " (" + error.subject() + ")";
  return line;
}

void showErrorReport(Console& console, const PlatformError& error) {
  if (console.column() != 1) console.putLine("");
  console.putLine(errorReportLine(error));
  console.putText("Hit any key to return to system");
  console.waitForKey();
}

}  // namespace brugnafo
