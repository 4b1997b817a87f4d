// The issue-8 reader in the browser: its edition, printing to a download and the print dialog.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/WebReaderMain.h"
#include "backends/web/WebPrinterPort.h"
#include "editions/Editions.h"
#include "editions/issue10/Issue10Data.h"
#include "printing/PrintJob.h"
#include "printing/PrinterChannel.h"

int main() {
  // The printing part lives for the whole page, as on the PC for the whole run.
  brugnafo::WebPrinterPort port;
  brugnafo::PrinterChannel channel(port);
  brugnafo::PrintJob printing(channel);
  brugnafo::webReaderMain(brugnafo::issue8Edition(), {"issue10", brugnafo::issue10Contents()},
                          &printing, &port);
}
