// The issue-8 reader: its edition, with printing on the printer the environment names.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <memory>

#include "apps/ReaderMain.h"
#include "platform/printer/LinuxPrinterPort.h"
#include "printing/PrinterChannel.h"

namespace {

brugnafo::PrinterChannel* setUpPrinter() {
  static std::unique_ptr<brugnafo::PrinterPort> port = brugnafo::openPrinterPortFromEnvironment();
  static brugnafo::PrinterChannel channel(*port);
  return &channel;
}

}  // namespace

int main(int argc, char** argv) {
  return brugnafo::readerMain(brugnafo::issue8Edition(), argc, argv, setUpPrinter);
}
