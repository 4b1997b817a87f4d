// Text loading: the probe, then the text handed to the line table and its first slots read.
#include "viewer/TextLoader.h"

#include "viewer/MissingFileNotice.h"
#include "viewer/TextViewer.h"

namespace brugnafo {

void loadText(ProgramState& state) {
  state.lineTable.open(state.files.openText(state.currentFile));
  state.lineTable.reaches(kSlotsReadAtOnce);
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
