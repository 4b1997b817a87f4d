// The browser edition's main loop over WebHost and WebSound.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/WebReaderMain.h"

#include <cstdio>
#include <exception>

#include "backends/web/WebBridge.h"
#include "backends/web/WebHost.h"
#include "backends/web/WebSound.h"
#include "platform/Console.h"
#include "platform/Cp437.h"
#include "platform/FileStore.h"
#include "platform/PlatformError.h"
#include "platform/ProgramEnd.h"
#include "shell/ColourSettings.h"
#include "shell/Program.h"
#include "state/ProgramState.h"

namespace brugnafo {
namespace {

// The opening text's file, read before the menu as entry 0.
constexpr const char* kOpeningFile = "00";

void appendEntries(std::string& lines, const std::array<ContentsEntry, 22>& contents) {
  for (const ContentsEntry& entry : contents)
    lines += cp437ToUtf8(entry.fileName) + '\t' + cp437ToUtf8(entry.title) + '\n';
}

// Both issues' names, for the page's checks of a disk the user opens and its titles.
void handContents(const Edition& edition, const OtherEdition& other) {
  std::string lines = edition.name + '\t' + other.name + '\n';
  lines += std::string(kOpeningFile) + '\t' + kColourSettingsFile + '\n';
  appendEntries(lines, edition.contents);
  appendEntries(lines, other.contents);
  brugnafo_web_set_contents(lines.c_str());
}

}  // namespace

void webReaderMain(const Edition& edition, const OtherEdition& other, TextPrinting* printing,
                   WebPrinterPort* port) {
  WebHost host;
  WebSound sound;
  handContents(edition, other);
  for (;;) {
    // Each start is a fresh run: new screen and state over the disk the page names.
    Console console(host, sound);
    if (port) port->onPause([&console] { console.show(); });
    try {
      FileStore files(host.diskDirectory());
      ProgramState state(edition, console, files, printing);
      host.follow(&state.currentFile);
      const int status = runProgram(state);
      console.show();
      host.follow(nullptr);
      host.waitForRestart(status);
    } catch (const WebRestart&) {
      // The page asked for a new start in the middle of a run.
    } catch (const PlatformError& e) {
      // The disk's folder could not be opened: said on the console, and a new start offered.
      std::fprintf(stderr, "%s: %s in %s\n", edition.name.c_str(), e.what(), e.where().c_str());
      host.follow(nullptr);
      console.show();
      host.waitForRestart(ExitStatus::Failure);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: unexpected failure: %s\n", edition.name.c_str(), e.what());
      host.follow(nullptr);
      console.show();
      host.waitForRestart(ExitStatus::Failure);
    }
    host.follow(nullptr);
    if (port) port->onPause(nullptr);
  }
}

}  // namespace brugnafo
