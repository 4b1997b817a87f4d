// Start-up order, the main loop and the end of the program.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/Program.h"

#include <exception>
#include <new>
#include <optional>

#include "platform/ErrorReport.h"
#include "platform/FileStore.h"
#include "platform/MemoryReserve.h"
#include "platform/PlatformError.h"
#include "shell/ColourSettings.h"
#include "shell/ContentsMenu.h"
#include "shell/TitleScreen.h"
#include "viewer/TextLoader.h"

namespace brugnafo {
namespace {

constexpr int kOpeningEntry = 23;

void fillContentsTable(ProgramState& state) {
  for (int entry = 1; entry <= 22; ++entry) {
    state.contents.titles[entry] = state.edition.contents[entry - 1].title;
    state.contents.fileNames[entry] = state.edition.contents[entry - 1].fileName;
  }
  state.contents.titles[kOpeningEntry] = "";
  state.contents.fileNames[kOpeningEntry] = "00";
}

}  // namespace

void startUp(ProgramState& state) {
  fillContentsTable(state);
  loadColourSlots(state);
  showTitleScreen(state);
  state.console.waitForKey();
  state.currentFile = state.contents.fileNames[kOpeningEntry];
  state.place.entry = kOpeningEntry;
}

void clearLineTable(ProgramState& state) {
  // Every slot from 1 up reads empty afterwards, and the text's memory is let go.
  state.lineTable.clear();
}

void quitProgram(ProgramState& state) {
  state.console.setColour(7, 0);
  state.console.clearScreen();
  state.console.putText("Programma terminato regolarmente ");
  state.console.endProgram();
}

RunEnd runProgram(ProgramState& state) {
  std::optional<PlatformError> failure;
  const char* step = "startUp";
  const std::optional<RunEnd> ended = state.console.run([&] {
    try {
      startUp(state);
      for (;;) {
        step = "viewText";
        viewText(state);
        clearLineTable(state);
        step = "runContentsMenu";
        runContentsMenu(state);
      }
    } catch (const PlatformError& error) {
      failure = error;
    } catch (const std::bad_alloc&) {
      // What the failing step held is given back by now; the reserve and the text go too, so
      // the report has room to be made.
      releaseMemoryReserve();
      state.lineTable.clear();
      failure.emplace(ErrorCode::OutOfMemory, step);
    }
  });
  state.files.closeFile();
  if (ended) return *ended;
  // The report waits for a key outside the handler, so a terminal lost meanwhile ends the run
  // the ordinary way.
  state.place.screen = ScreenPlace::Screen::Report;
  const std::optional<RunEnd> endedInReport =
      state.console.run([&] { showErrorReport(state.console, *failure); });
  return endedInReport ? *endedInReport : RunEnd::errorReport(failure->code());
}

namespace {

// Makes the disk's file store with `openFiles` and runs on it; the one place a run that never
// started, or failed past every report, is caught.
template <typename OpenFiles>
RunEnd runOn(const Edition& edition, Console& console, OpenFiles openFiles, TextPrinting* printing,
             const std::function<void(const ProgramState&)>& started) {
  try {
    FileStore files = openFiles();
    ProgramState state(edition, console, files, printing);
    if (started) started(state);
    return runProgram(state);
  } catch (const PlatformError& error) {
    return RunEnd::failed(errorReportLine(error));
  } catch (const std::exception& error) {
    return RunEnd::failed(std::string("unexpected failure: ") + error.what());
  }
}

}  // namespace

RunEnd runReader(const Edition& edition, Console& console, std::unique_ptr<Disk> disk,
                 TextPrinting* printing, const std::function<void(const ProgramState&)>& started) {
  return runOn(
      edition, console, [&disk] { return FileStore(std::move(disk)); }, printing, started);
}

RunEnd runReader(const Edition& edition, Console& console,
                 const std::function<std::unique_ptr<Disk>()>& openDisk, TextPrinting* printing,
                 const std::function<void(const ProgramState&)>& started) {
  return runOn(
      edition, console, [&openDisk] { return FileStore(openDisk()); }, printing, started);
}

}  // namespace brugnafo
