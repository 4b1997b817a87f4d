// The print job: indicator, header, page breaks after every 64 lines, and fault recovery.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "printing/PrintJob.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/PlatformError.h"
#include "printing/PrinterChannel.h"
#include "printing/PrinterFaultRecovery.h"
#include "state/ProgramState.h"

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
// the user answers retry. False when the user gives up. The recovery runs outside the handler,
// so a program end it decides on leaves no exception half-handled.
bool printRecovering(Console& console, PrinterChannel& channel,
                     std::initializer_list<std::string_view> texts) {
  for (;;) {
    int code = 0;
    try {
      channel.printLine(texts);
      return true;
    } catch (const PlatformError& error) {
      code = error.code();
    }
    if (recoverPrinterFault(console, code) == PrinterFaultAnswer::GiveUp) return false;
  }
}

// The job's hand-over to the printer with the fault recovery armed, as printRecovering does
// for a line. False when the user gives up.
bool finishRecovering(Console& console, PrinterChannel& channel) {
  for (;;) {
    int code = 0;
    try {
      channel.finishJob();
      return true;
    } catch (const PlatformError& error) {
      code = error.code();
    }
    if (recoverPrinterFault(console, code) == PrinterFaultAnswer::GiveUp) return false;
  }
}

// The header, the display lines and the closing page break; false when the user gives up.
bool printPages(ProgramState& state, PrinterChannel& channel) {
  Console& console = state.console;
  std::int16_t linesOnPage = 0;
  if (!printRecovering(console, channel, {"Stampa file [ ", state.currentFile, "]"})) {
    return false;
  }
  // Every display line of the text: slots 1 to lineCount - 2, the count taken once.
  const std::int64_t lastLine = state.lineTable.lineCount() - 2;
  for (std::int64_t n = 1; n <= lastLine; ++n) {
    if (!printRecovering(console, channel, {state.lineTable.slot(n)})) return false;
    ++linesOnPage;
    if (linesOnPage > kLastLineOnPage) {
      if (!printRecovering(console, channel, {kFormFeed})) return false;
      linesOnPage = 0;
    }
  }
  return printRecovering(console, channel, {kFormFeed});
}

// The whole job, handed over once complete; a job given up is dropped, never half printed.
void printJob(ProgramState& state, PrinterChannel& channel) {
  if (printPages(state, channel) && finishRecovering(state.console, channel)) return;
  channel.cancelJob();
}

}  // namespace

void PrintJob::printText(ProgramState& state) {
  Console& console = state.console;
  showIndicator(console, "Stampo");
  // The job may keep the printer busy for a while: let the indicator show meanwhile.
  console.flush();
  printJob(state, channel_);
  showIndicator(console, "      ");
  console.setColour(7, 0);
}

}  // namespace brugnafo
