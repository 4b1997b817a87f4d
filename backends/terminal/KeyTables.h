// The key tables of the terminal's key decoder: escape sequences and Alt keys to PC scan codes.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace brugnafo {

// The scan code of a CSI or SS3 sequence that ends in the letter `final`, with any parameters
// (CSI 1;5A is Ctrl-Up); ScanCode::Unknown for none.
unsigned char letterKey(char final);
// The scan code of CSI `number` ~ (and of rxvt's CSI n $, n ^, n @); ScanCode::Unknown for none.
unsigned char numberKey(int number);
// The PC's scan code for Alt with the key that types `ch`; ScanCode::Unknown for none.
unsigned char altScanCode(std::uint8_t ch);

}  // namespace brugnafo
