// The issue-8 reader: its edition, with printing on the printer the environment names.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <memory>
#include <string>

#include "apps/ReaderMain.h"
#include "backends/printer/PrinterChoice.h"
#include "editions/Editions.h"
#include "platform/MemoryReserve.h"
#include "printing/PrintJob.h"
#include "printing/PrinterChannel.h"

int main(int argc, char** argv) {
  if (brugnafo::outOfMemoryAtStart("issue8")) return 1;
  // The printing part lives for the whole run: the channel stays open from the first printed
  // byte until the program ends.
  const std::unique_ptr<brugnafo::PrinterPort> port = brugnafo::openPrinterPortFromEnvironment();
  brugnafo::PrinterChannel channel(*port);
  brugnafo::PrintJob printing(channel);
  const int status = brugnafo::readerMain(brugnafo::issue8Edition(), argc, argv, &printing);
  if (const std::string failure = brugnafo::printServiceFailure(); !failure.empty()) {
    std::fprintf(stderr, "issue8: %s\n", failure.c_str());
  }
  return status;
}
