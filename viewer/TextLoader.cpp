// Text loading: the probe, then the text read whole into the line table.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "viewer/TextLoader.h"

#include "viewer/MissingFileNotice.h"
#include "viewer/TextViewer.h"

namespace brugnafo {

void loadText(ProgramState& state) {
  // Read whole and closed before the viewer waits for its first key.
  // A text the table cannot index is refused before it is read.
  state.lineTable.load(state.files.readText(state.currentFile, LineTable::kLargestText),
                       state.currentFile);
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
