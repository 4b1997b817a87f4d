// The issue-10 reader in the browser: its edition, without printing.
#include "apps/WebReaderMain.h"
#include "editions/Editions.h"

int main() {
  brugnafo::webReaderMain(brugnafo::issue10Edition(), nullptr, nullptr);
}
