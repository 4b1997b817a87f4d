// The print job: indicator, header, page breaks after every 64 lines, and fault recovery.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "printing/PrintJob.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

#include "platform/Cp437.h"
#include "platform/MemoryReserve.h"
#include "platform/PlatformError.h"
#include "printing/PrinterChannel.h"
#include "printing/PrinterFaultRecovery.h"
#include "state/ProgramState.h"

namespace brugnafo {
namespace {

constexpr std::string_view kFormFeed = "\f";
constexpr std::int64_t kLinesOnPage = 64;  // a page break follows the 64th line of a page
constexpr std::string_view kJobPrefix = "BRUGNAFO";

void showIndicator(Console& console, std::string_view text) {
  console.setColour(7, 9);
  console.moveCursor(1, 72);
  console.putLine(text);
}

// Shows the screen now and then while the job runs, so a resize or a resume during a long job
// gets the too-small notice or the repaint it gets anywhere else. Reads no key; the time is the
// host's.
class ScreenKeeper {
 public:
  explicit ScreenKeeper(Console& console) : console_(console), last_(console.now()) {}
  void keepUp() {
    const double now = console_.now();
    if (now - last_ < kShowEverySeconds) return;
    last_ = now;
    console_.flush();
  }

 private:
  static constexpr double kShowEverySeconds = 0.1;
  Console& console_;
  double last_;
};

// The job's printLines in order, by number from 0: the header, the display lines (slots 1 to
// lineCount - 2, the count taken once) with a page break after every 64th, the closing page
// break. So a retry may go back to any of them, and a line printed again counts once.
class JobLines {
 public:
  explicit JobLines(const ProgramState& state)
      : state_(state), lastLine_(std::max<std::int64_t>(state.lineTable.lineCount() - 2, 0)) {}

  std::uint64_t count() const {
    return static_cast<std::uint64_t>(2 + lastLine_ + lastLine_ / kLinesOnPage);
  }
  // The text of printLine `number`; the header (number 0) is made of three texts, not this one.
  std::string text(std::uint64_t number) const {
    if (number + 1 == count()) return std::string(kFormFeed);
    // Each page of 64 lines and its page break are 65 printLines.
    const auto onPages = static_cast<std::int64_t>(number - 1);
    const std::int64_t within = onPages % (kLinesOnPage + 1);
    if (within == kLinesOnPage) return std::string(kFormFeed);
    return state_.lineTable.slot(onPages / (kLinesOnPage + 1) * kLinesOnPage + within + 1);
  }

 private:
  const ProgramState& state_;
  std::int64_t lastLine_;
};

// The job's printLines from the first, then the hand-over of the whole job, with the fault
// recovery armed: a fault is answered by the user, and a retry goes on from the line the fault
// belongs to (the channel says how far back that is). False when the user gives up. The
// recovery runs outside the handler, so a program end it decides on leaves no exception
// half-handled.
bool printRecovering(ProgramState& state, PrinterChannel& channel) {
  Console& console = state.console;
  ScreenKeeper screen(console);
  const JobLines lines(state);
  const std::uint64_t count = lines.count();
  std::uint64_t next = 0;  // the next printLine; count stands for the hand-over
  for (;;) {
    int code = 0;
    try {
      for (; next < count; ++next) {
        screen.keepUp();
        // Called from here, so that no helper of this file but the listed ones is on the stack
        // when the browser's printer port pauses the program (web/CMakeLists.txt).
        if (next == 0) {
          channel.printLine({"Stampa file [ ", state.currentFile, "]"});
        } else {
          channel.printLine({lines.text(next)});
        }
      }
      channel.finishJob();
      return true;
    } catch (const PlatformError& error) {
      code = error.code();
    }
    next -= std::min<std::uint64_t>(channel.linesBack(), next);
    if (recoverPrinterFault(console, code) == PrinterFaultAnswer::GiveUp) return false;
  }
}

// The issue, the text's letter and its title, as a print service lists the job; a text that no
// letter names (the opening one) by its file name.
std::string jobName(const ProgramState& state) {
  std::string name(kJobPrefix);
  const std::string& edition = state.edition.name;
  const std::size_t digits = edition.find_first_of("0123456789");
  if (digits != std::string::npos) name += " " + edition.substr(digits);
  for (std::size_t entry = 1; entry <= state.edition.contents.size(); ++entry) {
    if (state.contents.fileNames[entry] != state.currentFile) continue;
    name += " - ";
    name += static_cast<char>('A' + entry - 1);
    const std::string& title = state.contents.titles[entry];
    const std::size_t first = title.find_first_not_of(' ');
    if (first != std::string::npos) {
      name += " " + cp437ToUtf8(title.substr(first, title.find_last_not_of(' ') + 1 - first));
    }
    return name;
  }
  return name + " - " + cp437ToUtf8(state.currentFile);
}

// The whole job, handed over once complete; a job given up is dropped, never half printed.
// Memory running out during the job is an error of the job like any other: the job's bytes and
// the reserve are given back and the recovery ends the program with error 7.
void printJob(ProgramState& state, PrinterChannel& channel) {
  try {
    channel.nameJob(jobName(state));
    if (printRecovering(state, channel)) return;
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
