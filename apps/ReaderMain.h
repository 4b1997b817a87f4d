// The common main of both deliverables: arguments, the real back ends, the run, the exit status.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/ProgramEnd.h"
#include "state/Edition.h"
#include "state/TextPrinting.h"

namespace brugnafo {

// `printing` is the printing part of an edition with printing, or null for one without.
// The line said on standard error once the terminal is given back, or empty: what failed, or
// how to give the reader a printer when there was none.
std::string afterRunNote(const std::string& program, const RunEnd& end);

int readerMain(const Edition& edition, int argc, char** argv, TextPrinting* printing);

}  // namespace brugnafo
