// The common main of the browser edition: the web back ends, the run, and a new start on request.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "state/Edition.h"
#include "state/TextPrinting.h"

namespace brugnafo {

// Runs the reader for ever: after the end (Esc) the last screen stays until the page asks for a
// new start, which reads the disk afresh (the sample disk, or a folder the user opened).
// `printing` is the printing part of an edition with printing, or null.
[[noreturn]] void webReaderMain(const Edition& edition, TextPrinting* printing);

}  // namespace brugnafo
