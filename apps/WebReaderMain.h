// The common main of the browser edition: the web back ends, the run, and a new start on request.
#pragma once

#include "editions/Edition.h"

namespace brugnafo {

// Runs the reader for ever: after the end (Esc) the last screen stays until the page asks for a
// new start, which reads the disk afresh (the sample disk, or a folder the user opened).
[[noreturn]] void webReaderMain(const Edition& edition, bool printing);

}  // namespace brugnafo
