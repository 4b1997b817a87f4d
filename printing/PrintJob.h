// Printing the text being viewed: header, display lines in pages of 64, closing page break.
#pragma once

namespace brugnafo {

struct ProgramState;

// Prints LineTable slots 1 to lineCount - 2 under a header naming currentFile, with the
// indicator "Stampo" on row 1 meanwhile. Reads no key; a printer fault goes to
// recoverPrinterFault, which retries the failed line, gives up, or ends the program.
void printText(ProgramState& state);

}  // namespace brugnafo
