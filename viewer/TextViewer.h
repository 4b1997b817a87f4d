// The viewer: a 19-row window on the line table between a top line and a help box.
#pragma once

#include "state/ProgramState.h"

namespace brugnafo {

class TextViewer {
 public:
  explicit TextViewer(ProgramState& state) : state_(state) {}

  // Draws the whole page from the top and sets scrollOffset to 0.
  void drawPage();
  // Moves the window by one line, or sounds the bound tone.
  void scrollOneLine(BandDirection direction);
  // Refreshes the status numbers of row 23 for the window as it is.
  void writeStatus();
  // Shows the text until End.
  void browse();

  int scrollOffset() const { return scrollOffset_; }

 private:
  ProgramState& state_;
  int scrollOffset_ = 0;
};

void browseText(ProgramState& state);

}  // namespace brugnafo
