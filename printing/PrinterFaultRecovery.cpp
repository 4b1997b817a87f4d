// Printer fault recovery: tones, the retry prompt on row 25, and the abort message.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "printing/PrinterFaultRecovery.h"

#include <string>

#include "platform/Console.h"
#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

constexpr const char* kPrompt = "Stampante fuori linea  Q=abortisce  R=riprova ";
constexpr int kPromptBlanks = 75;

bool offersRetry(int code) {
  return code == ErrorCode::DeviceTimeout || code == ErrorCode::DeviceFault ||
         code == ErrorCode::OutOfPaper || code == ErrorCode::DeviceIoError;
}

[[noreturn]] void abortProgram(Console& console, int code) {
  console.setColour(7, 0);
  console.clearScreen();
  console.putText("errore numero ");
  console.putText(" " + std::to_string(code) + " ");
  console.putText("  programma abortito ");
  console.endProgram(RunEnd::printerAbort(code));
}

void clearPrompt(Console& console) {
  console.setColour(7, 0);
  console.moveCursor(25, 1);
  console.putText(std::string(kPromptBlanks, ' '));
}

}  // namespace

PrinterFaultAnswer recoverPrinterFault(Console& console, int code) {
  if (!offersRetry(code)) abortProgram(console, code);
  console.playTone(300, 3);
  console.playTone(400, 4);
  console.moveCursor(25, 1);
  console.putText(kPrompt);
  const KeyText key = console.waitForKey();
  if (key == "Q" || key == "q") return PrinterFaultAnswer::GiveUp;
  if (key == "R" || key == "r") {
    clearPrompt(console);
    // The attempt may take a while: the prompt goes at once, so no key typed meanwhile looks
    // like an answer to it. Such keys wait in the buffer as anywhere else.
    console.flush();
    return PrinterFaultAnswer::Retry;
  }
  abortProgram(console, code);
}

}  // namespace brugnafo
