// Reading a number from the start of a text, the way the colour settings file is read.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string_view>

namespace brugnafo {

// Reads as much of `text` as forms a number and ignores the rest; 0 when no number starts it.
// Decimal numbers ignore blanks, tabs, CR and LF inside them; "&H", "&O" and "&" introduce
// hexadecimal and octal integers, read as 16-bit two's complement up to 65535. A type character
// "!", "#", "%" or "&" may follow. Raises Overflow (6) for a decimal beyond the double range and
// for a value outside the range its "%" (16-bit) or "&" (32-bit) type character allows, and for
// an "&" form above 32 bits; Type mismatch (13) for "%" or "&" after a decimal point or exponent.
double numberFromText(std::string_view text);

}  // namespace brugnafo
