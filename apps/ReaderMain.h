// The common main of both deliverables: arguments, the real back ends, the run, the exit status.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "editions/Edition.h"

namespace brugnafo {

class PrinterChannel;

// Supplies the printer channel of an edition with printing; null for one without.
using PrinterSetup = PrinterChannel* (*)();

int readerMain(const Edition& edition, int argc, char** argv, PrinterSetup printerSetup);

}  // namespace brugnafo
