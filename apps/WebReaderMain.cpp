// The browser edition's main loop over WebHost and WebSound.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/WebReaderMain.h"

#include <cstdio>

#include "backends/web/WebHost.h"
#include "backends/web/WebSound.h"
#include "platform/Console.h"
#include "platform/ProgramEnd.h"
#include "shell/Program.h"

namespace brugnafo {
void webReaderMain(const Edition& edition, TextPrinting* printing) {
  WebHost host;
  WebSound sound;
  for (;;) {
    // Each start is a fresh run: new screen and state over the disk the page names.
    host.beginRun();
    Console console(host, sound);
    const RunEnd end = runReader(edition, console, host.diskDirectory(), printing);
    // A new start asked for in the middle of a run begins at once.
    if (end.way == RunEnd::Way::Restart) continue;
    if (end.way == RunEnd::Way::Failed) {
      std::fprintf(stderr, "%s: %s\n", edition.name.c_str(), end.message.c_str());
    }
    console.finish();
    host.waitForRestart(exitStatusOf(end));
  }
}

}  // namespace brugnafo
