// The runtime's error report, written where the output position stands.
#include "platform/ErrorReport.h"

#include <string>

namespace brugnafo {

int showErrorReport(Console& console, const PlatformError& error) {
  if (console.column() != 1) console.putLine("");
  console.putLine(std::string(errorMessage(error.code())) + " in " + error.where());
  console.putText("Hit any key to return to system");
  console.waitForKey();
  return ExitStatus::Failure;
}

}  // namespace brugnafo
