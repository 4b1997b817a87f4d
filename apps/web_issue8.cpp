// The issue-8 reader in the browser: its edition, printing to a download and the print dialog.
#include "apps/WebReaderMain.h"

int main() {
  brugnafo::webReaderMain(brugnafo::issue8Edition(), true);
}
