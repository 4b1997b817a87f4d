// How a job's CP437 bytes reach a print service: as UTF-8 text, or unchanged for a CP437 printer.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace brugnafo {

enum class PrintoutEncoding { Utf8Text, RawCp437 };

// Appends one byte of the job as the service gets it. For UTF-8 text the line ends and page
// breaks (carriage return, line feed, form feed) stay themselves and every other byte becomes
// the glyph the screen shows for it, so no byte of a text acts as a printer command; raw CP437
// appends the byte unchanged.
void appendPrintoutByte(std::string& out, std::uint8_t byte, PrintoutEncoding encoding);

// The IPP document-format of a job in the encoding.
const char* documentFormat(PrintoutEncoding encoding) noexcept;

}  // namespace brugnafo
