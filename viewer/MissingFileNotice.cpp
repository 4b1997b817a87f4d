// Missing-file notice: eighteen alarm tones, the file's name, and a wait for any key.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "viewer/MissingFileNotice.h"

#include "platform/Cp437Text.h"

namespace brugnafo {
namespace {

struct AlarmTone {
  double hz;
  double ticks;
};
constexpr AlarmTone kAlarm[] = {{400, 1}, {600, 0.5}, {200, 0.3}};
// Six passes over three tones of 1 + 0.5 + 0.3 ticks sound for 10.8 ticks in all.
constexpr int kAlarmRepeats = 6;

}  // namespace

void showMissingFileNotice(ProgramState& state, std::string name) {
  Console& console = state.console;
  state.place.screen = ScreenPlace::Screen::Notice;
  if (name.empty()) {
    state.currentFile = Cp437Text(" Il mio nome è NESSUNO ").str();
    name = state.currentFile;
  }
  console.setColour(7, 0);
  console.clearScreen();
  for (int i = 0; i < kAlarmRepeats; ++i) {
    for (const AlarmTone& tone : kAlarm) console.playTone(tone.hz, tone.ticks);
  }
  console.putText("Il file [");
  console.putText(name);
  // Converted because the è is outside ASCII; the name goes out as it stands.
  console.putLine(Cp437Text("] non è presente sul disco. "));
  console.moveCursor(15, 30);
  console.putLine(state.edition.missingFilePrompt);
  console.waitForKey();
  // After a zero-length probe viewText returns without closing, so the close has to happen here.
  state.files.closeFile();
}

}  // namespace brugnafo
