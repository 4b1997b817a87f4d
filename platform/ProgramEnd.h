// How a run of the program ended, and the exit statuses the program ends with.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <utility>

namespace brugnafo {

namespace ExitStatus {
inline constexpr int Success = 0;  // Esc in the menu, the printer's abort message
inline constexpr int Failure = 1;  // the error report, a lost terminal, an unexpected failure
inline constexpr int Usage = 2;    // a wrong command-line argument
}  // namespace ExitStatus

// The value a run returns; each program's main turns it into its exit status.
struct RunEnd {
  enum class Way {
    Quit,          // Esc in the menu: "Programma terminato regolarmente"
    PrinterAbort,  // the printer's "errore numero" message
    ErrorReport,   // the runtime's error report, after its key
    TerminalLost,  // nobody left to read or type: end of input, hang-up, a failed write
    Restart,       // the page asked for a new start (browser only)
    Failed,        // no run at all, or an unexpected failure: `message` says what
  };
  Way way = Way::Quit;
  int code = 0;         // the error number of PrinterAbort and ErrorReport
  std::string message;  // for Failed, said once the screen is given back

  static RunEnd quit() { return {Way::Quit, 0, {}}; }
  static RunEnd printerAbort(int code) { return {Way::PrinterAbort, code, {}}; }
  static RunEnd errorReport(int code) { return {Way::ErrorReport, code, {}}; }
  static RunEnd terminalLost() { return {Way::TerminalLost, 0, {}}; }
  static RunEnd restart() { return {Way::Restart, 0, {}}; }
  static RunEnd failed(std::string message) { return {Way::Failed, 0, std::move(message)}; }
};

// The exit status a run's end gives, the same in every edition: 0 after Esc in the menu or the
// printer's abort message, 1 after the error report, a lost terminal or a failure.
inline int exitStatusOf(const RunEnd& end) {
  const bool success = end.way == RunEnd::Way::Quit || end.way == RunEnd::Way::PrinterAbort;
  return success ? ExitStatus::Success : ExitStatus::Failure;
}

}  // namespace brugnafo
