// Which printer issue8 prints on, as the environment settings choose it.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "platform/PrinterPort.h"

namespace brugnafo {

// BRUGNAFO_PRINTER chooses, in this order:
// - `cups` the print service's default queue, `cups:QUEUE` the queue named QUEUE;
// - any other value: that printer device or file (./cups for a file of that name);
// - unset or empty: /dev/lp0 when it exists, else the print service's default queue, and 68
//   when there is none (or no service at all).
// BRUGNAFO_PRINTER_CHARSET=cp437 sends the print service the text's bytes unchanged, for a
// printer that speaks code page 437; by default it gets UTF-8 text. Nothing is opened here.
std::unique_ptr<PrinterPort> openPrinterPortFromEnvironment();

// Why the print service's library could not be loaded when a print needed it; empty when it
// was loaded or never needed. Said once the terminal is given back.
std::string printServiceFailure();

}  // namespace brugnafo
