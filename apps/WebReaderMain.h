// The common main of the browser edition: the web back ends, the run, and a new start on request.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <string>

#include "backends/web/WebPrinterPort.h"
#include "state/Edition.h"
#include "state/TextPrinting.h"

namespace brugnafo {

// The other issue's name and contents, so that the page can tell its disk when one opens it.
struct OtherEdition {
  std::string name;
  std::array<ContentsEntry, 22> contents;
};

// Runs the reader for ever: after the end (Esc) the last screen stays until the page asks for a
// new start, which reads the disk afresh (the sample disk, or a folder the user opened).
// `printing` is the printing part of an edition with printing, or null; `port` its printer.
[[noreturn]] void webReaderMain(const Edition& edition, const OtherEdition& other,
                                TextPrinting* printing = nullptr, WebPrinterPort* port = nullptr);

}  // namespace brugnafo
