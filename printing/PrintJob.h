// Printing the text being viewed: header, display lines in pages of 64, closing page break.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "printing/PrinterChannel.h"
#include "state/TextPrinting.h"

namespace brugnafo {

struct ProgramState;

// The printing part of an edition with printing, over the channel that outlives each job.
class PrintJob final : public TextPrinting {
 public:
  explicit PrintJob(PrinterChannel& channel) : channel_(channel) {}

  // Prints LineTable slots 1 to lineCount - 2 under a header naming currentFile, with the
  // indicator "Stampo" on row 1 meanwhile. Reads no key; a printer fault goes to
  // recoverPrinterFault, which retries the failed line, gives up, or ends the program.
  void printText(ProgramState& state) override;

 private:
  PrinterChannel& channel_;
};

}  // namespace brugnafo
