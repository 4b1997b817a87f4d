// The issue-10 reader in the browser: its edition, without printing.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/WebReaderMain.h"
#include "editions/Editions.h"
#include "editions/issue8/Issue8Data.h"

int main() {
  brugnafo::webReaderMain(brugnafo::issue10Edition(), {"issue8", brugnafo::issue8Contents()});
}
