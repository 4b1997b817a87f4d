// The browser edition's main loop over WebHost and WebSound.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/WebReaderMain.h"

#include <cstdio>
#include <exception>

#include "platform/Console.h"
#include "platform/FileStore.h"
#include "platform/PlatformError.h"
#include "platform/ProgramEnd.h"
#include "backends/web/WebHost.h"
#include "backends/web/WebSound.h"
#include "shell/Program.h"
#include "state/ProgramState.h"

namespace brugnafo {

void webReaderMain(const Edition& edition, TextPrinting* printing) {
  WebHost host;
  WebSound sound;
  for (;;) {
    // Each start is a fresh run: new screen and state over the disk the page names.
    Console console(host, sound);
    try {
      FileStore files(host.diskDirectory());
      ProgramState state(edition, console, files, printing);
      const int status = runProgram(state);
      console.show();
      host.waitForRestart(status);
    } catch (const WebRestart&) {
      // The page asked for a new start in the middle of a run.
    } catch (const PlatformError& e) {
      // The disk's folder could not be opened: said on the console, and a new start offered.
      std::fprintf(stderr, "%s: %s in %s\n", edition.name.c_str(), e.what(), e.where().c_str());
      console.show();
      host.waitForRestart(ExitStatus::Failure);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: unexpected failure: %s\n", edition.name.c_str(), e.what());
      console.show();
      host.waitForRestart(ExitStatus::Failure);
    }
  }
}

}  // namespace brugnafo
