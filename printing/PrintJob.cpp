// The print job: indicator, header, page breaks after every 64 lines, and fault recovery.
#include "printing/PrintJob.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/PlatformError.h"
#include "printing/PrinterChannel.h"
#include "printing/PrinterFaultRecovery.h"
#include "shell/ProgramState.h"

namespace brugnafo {
namespace {

constexpr std::string_view kFormFeed = "\f";
constexpr std::int16_t kLastLineOnPage = 63;  // a page break follows the 64th line

void showIndicator(Console& console, std::string_view text) {
  console.setColour(7, 9);
  console.moveCursor(1, 72);
  console.putLine(text);
}

// One printLine with the fault recovery armed: repeated from its first text for as long as
// the user answers retry. False when the user gives up.
bool printRecovering(ProgramState& state, std::initializer_list<std::string_view> texts) {
  for (;;) {
    try {
      if (state.printer == nullptr) raisePlatformError(ErrorCode::DeviceUnavailable, "printLine");
      state.printer->printLine(texts);
      return true;
    } catch (const PlatformError& error) {
      if (recoverPrinterFault(state, error.code()) == PrinterFaultAnswer::GiveUp) return false;
    }
  }
}

// The header, the display lines and the closing page break; stops when the user gives up.
void printPages(ProgramState& state) {
  std::int16_t linesOnPage = 0;
  if (!printRecovering(state, {"Stampa file [ ", state.currentFile, "]"})) return;
  // Every display line of the text, the last being slot lineCount - 2; the table is read on
  // as the job goes, so a text of any length prints in the same memory.
  for (std::int64_t n = 1; state.lineTable.reaches(n + 2); ++n) {
    if (!printRecovering(state, {state.lineTable.slot(n)})) return;
    ++linesOnPage;
    if (linesOnPage > kLastLineOnPage) {
      if (!printRecovering(state, {kFormFeed})) return;
      linesOnPage = 0;
    }
  }
  printRecovering(state, {kFormFeed});
}

}  // namespace

void printText(ProgramState& state) {
  Console& console = state.console;
  showIndicator(console, "Stampo");
  // The job may keep the printer busy for a while: let the indicator show meanwhile.
  console.host().present(console.screen());
  printPages(state);
  showIndicator(console, "      ");
  console.setColour(7, 0);
}

}  // namespace brugnafo
