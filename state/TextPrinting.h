// Printing as the viewer sees it: one optional part that prints the text being viewed.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace brugnafo {

struct ProgramState;

// Built by the main of an edition with printing and handed in through ProgramState; an edition
// without printing hands in none, and its viewer ignores P.
class TextPrinting {
 public:
  virtual ~TextPrinting() = default;
  // Prints the text in the line table; returns once the job is done or given up.
  virtual void printText(ProgramState& state) = 0;
};

}  // namespace brugnafo
