// Text loading: the probe, the line reading and splitting, and the two end lines.
#include "viewer/TextLoader.h"

#include "viewer/MissingFileNotice.h"
#include "viewer/TextViewer.h"

namespace brugnafo {
namespace {

constexpr std::size_t kDisplayWidth = 80;

void appendSlot(ProgramState& state, std::string text) {
  ++state.lineCount;
  state.lineTable.set(state.lineCount, std::move(text));
}

}  // namespace

bool appendSplitLine(ProgramState& state, const std::string& line) {
  std::size_t from = 0;
  do {
    if (state.lineCount >= kTextSlots) return false;
    appendSlot(state, line.substr(from, kDisplayWidth));
    from += kDisplayWidth;
  } while (from < line.size());
  return state.lineCount < kTextSlots;
}

void loadText(ProgramState& state) {
  FileStore& files = state.files;
  files.openLines(state.currentFile);
  state.lineCount = 0;
  while (!files.atEnd()) {
    if (!appendSplitLine(state, files.readLine())) break;
  }
  files.closeFile();
  appendSlot(state, std::string(72, ' '));
  appendSlot(state, "**--> Hai raggiunto la fine del file <--**");
}

void viewText(ProgramState& state) {
  if (state.currentFile.empty()) {
    showMissingFileNotice(state, "");
    return;
  }
  if (state.files.probeLength(state.currentFile) == 0) {
    showMissingFileNotice(state, state.currentFile);
    return;
  }
  state.files.closeFile();
  loadText(state);
  browseText(state);
}

}  // namespace brugnafo
