// The schema of one deliverable's constant data: everything in which issue8 and issue10 differ.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <string>
#include <vector>

namespace brugnafo {

// One drawing step of the title screen. Texts are CP437 bytes.
struct TitleStep {
  int slot;  // ColourSlots slot of the foreground, 1-10
  int row;
  int column;
  std::string text;
  bool endsLine;  // written with putLine rather than putText
};

struct ContentsEntry {
  std::string title;     // CP437
  std::string fileName;  // CP437
};

struct Edition {
  std::string name;                        // "issue8" or "issue10"
  std::array<ContentsEntry, 22> contents;  // entries 1 to 22, the letters A to V
  std::vector<TitleStep> titleSteps;       // in drawing order
  bool menuDoubleRules;                    // the two double rules on menu rows 2 and 3
  std::string helpRow22A;                  // viewer help box row 22: A, down arrow, B, up arrow, C
  std::string helpRow22B;
  std::string helpRow22C;
  std::string helpRow23;
  std::string missingFilePrompt;  // row 15, column 30 of the missing-file notice
};

}  // namespace brugnafo
