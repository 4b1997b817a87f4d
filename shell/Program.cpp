// Start-up order, the main loop and the end of the program.
#include "shell/Program.h"

#include <new>
#include <optional>

#include "platform/ErrorReport.h"
#include "platform/MemoryReserve.h"
#include "platform/PlatformError.h"
#include "platform/ProgramEnd.h"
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

int runProgram(ProgramState& state) {
  std::optional<PlatformError> failure;
  const char* step = "startUp";
  try {
    startUp(state);
    for (;;) {
      step = "viewText";
      viewText(state);
      clearLineTable(state);
      step = "runContentsMenu";
      runContentsMenu(state);
    }
  } catch (const ProgramEnd& end) {
    state.files.closeFile();
    return end.status;
  } catch (const PlatformError& error) {
    failure = error;
  } catch (const std::bad_alloc&) {
    // What the failing step held is given back by now; the reserve and the text go too, so the
    // report has room to be made.
    releaseMemoryReserve();
    state.lineTable.clear();
    failure.emplace(ErrorCode::OutOfMemory, step);
  }
  // The report waits for a key outside the handler, so a terminal lost meanwhile ends the run
  // the ordinary way.
  state.files.closeFile();
  try {
    return showErrorReport(state.console, *failure);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace brugnafo
