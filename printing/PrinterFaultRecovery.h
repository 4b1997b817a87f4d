// What the print job does when a printer line fails: ask to retry or give up, or end the program.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace brugnafo {

class Console;

enum class PrinterFaultAnswer { Retry, GiveUp };

// For the printer faults 24, 25, 27 and 57: two tones, the prompt on row 25 in the current
// colours, and one key: R or r blanks the prompt in 7 on 0, shows the screen at once and
// answers Retry, Q or q answers GiveUp. Any other key, and any other error number, ends the program
// with the error-number message on a cleared screen; nothing returns then.
PrinterFaultAnswer recoverPrinterFault(Console& console, int code);

}  // namespace brugnafo
