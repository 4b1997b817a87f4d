// The browser edition's main loop over WebHost, WebSound and the browser's printer.
#include "apps/WebReaderMain.h"

#include "platform/Console.h"
#include "platform/FileStore.h"
#include "platform/web/WebHost.h"
#include "platform/web/WebPrinterPort.h"
#include "platform/web/WebSound.h"
#include "printing/PrinterChannel.h"
#include "shell/Program.h"
#include "shell/ProgramState.h"

namespace brugnafo {

void webReaderMain(const Edition& edition, bool printing) {
  WebHost host;
  WebSound sound;
  for (;;) {
    // Each start is a fresh run: new screen, new state, the printer's column back at 0.
    WebPrinterPort port;
    PrinterChannel channel(port);
    host.setBeforeWait([&port] { port.handOver(); });
    Console console(host, sound);
    try {
      FileStore files(host.diskDirectory());
      ProgramState state(edition, console, files);
      if (printing) state.printer = &channel;
      const int status = runProgram(state);
      host.present(console.screen());
      host.waitForRestart(status);
    } catch (const WebRestart&) {
      // The page asked for a new start in the middle of a run.
    }
    host.setBeforeWait(nullptr);
  }
}

}  // namespace brugnafo
