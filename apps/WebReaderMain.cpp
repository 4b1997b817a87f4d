// The browser edition's main loop over WebHost and WebSound.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "apps/WebReaderMain.h"

#include <emscripten.h>

#include <cstdio>
#include <exception>
#include <string_view>

#include "apps/WebDiskChoice.h"
#include "backends/disk/FolderDisk.h"
#include "backends/web/WebBridge.h"
#include "backends/web/WebHost.h"
#include "backends/web/WebSound.h"
#include "platform/Console.h"
#include "platform/Cp437.h"
#include "platform/ProgramEnd.h"
#include "shell/ColourSettings.h"
#include "shell/Program.h"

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
  setDiskChoiceEditions(edition, other);
  for (;;) {
    // Each start is a fresh run: new screen and state over the disk the page names.
    host.beginRun();
    Console console(host, sound);
    if (port) port->onPause([&console] { console.flush(); });
    const RunEnd end = runReader(
        edition, console, [&host] { return folderDisk(host.diskDirectory()); }, printing,
        [&host](const ProgramState& state) { host.follow(&state.currentFile, &state.place); });
    host.follow(nullptr, nullptr);
    if (port) port->onPause(nullptr);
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
