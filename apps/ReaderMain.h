// The common main of both deliverables: arguments, the real back ends, the run, the exit status.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "state/Edition.h"
#include "state/TextPrinting.h"

namespace brugnafo {

// `printing` is the printing part of an edition with printing, or null for one without.
int readerMain(const Edition& edition, int argc, char** argv, TextPrinting* printing);

}  // namespace brugnafo
