// The print job: indicator, header, page breaks after every 64 lines, and fault recovery.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "printing/PrintJob.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string_view>

#include "platform/MemoryReserve.h"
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

// Shows the screen now and then while the job runs, so a resize or a resume during a long job
// gets the too-small notice or the repaint it gets anywhere else. Reads no key.
class ScreenKeeper {
 public:
  explicit ScreenKeeper(Console& console) : console_(console), last_(Clock::now()) {}
  void keepUp() {
    const Clock::time_point now = Clock::now();
    if (now - last_ < kShowEvery) return;
    last_ = now;
    console_.flush();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kShowEvery = std::chrono::milliseconds(100);
  Console& console_;
  Clock::time_point last_;
};

// One step of the job (a printLine, or the hand-over of the whole job) with the fault recovery
// armed: repeated for as long as the user answers retry. False when the user gives up. The
// recovery runs outside the handler, so a program end it decides on leaves no exception
// half-handled.
template <typename Step>
bool doRecovering(Console& console, Step step) {
  for (;;) {
    int code = 0;
    try {
      step();
      return true;
    } catch (const PlatformError& error) {
      code = error.code();
    }
    if (recoverPrinterFault(console, code) == PrinterFaultAnswer::GiveUp) return false;
  }
}

bool printRecovering(ScreenKeeper& screen, Console& console, PrinterChannel& channel,
                     std::initializer_list<std::string_view> texts) {
  screen.keepUp();
  return doRecovering(console, [&] { channel.printLine(texts); });
}

// The header, the display lines and the closing page break; false when the user gives up.
bool printPages(ProgramState& state, PrinterChannel& channel) {
  Console& console = state.console;
  ScreenKeeper screen(console);
  std::int16_t linesOnPage = 0;
  if (!printRecovering(screen, console, channel, {"Stampa file [ ", state.currentFile, "]"})) {
    return false;
  }
  // Every display line of the text: slots 1 to lineCount - 2, the count taken once.
  const std::int64_t lastLine = state.lineTable.lineCount() - 2;
  for (std::int64_t n = 1; n <= lastLine; ++n) {
    if (!printRecovering(screen, console, channel, {state.lineTable.slot(n)})) return false;
    ++linesOnPage;
    if (linesOnPage > kLastLineOnPage) {
      if (!printRecovering(screen, console, channel, {kFormFeed})) return false;
      linesOnPage = 0;
    }
  }
  return printRecovering(screen, console, channel, {kFormFeed});
}

// The whole job, handed over once complete; a job given up is dropped, never half printed.
// Memory running out during the job is an error of the job like any other: the job's bytes and
// the reserve are given back and the recovery ends the program with error 7.
void printJob(ProgramState& state, PrinterChannel& channel) {
  try {
    if (printPages(state, channel) && doRecovering(state.console, [&] { channel.finishJob(); })) {
      return;
    }
    channel.cancelJob();
    return;
  } catch (const std::bad_alloc&) {
    channel.cancelJob();
    releaseMemoryReserve();
  }
  recoverPrinterFault(state.console, ErrorCode::OutOfMemory);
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
