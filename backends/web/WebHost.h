// The console host of the browser: the screen on the page's canvas, keys from its events.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/ConsoleHost.h"
#include "platform/ScreenPlace.h"

namespace brugnafo {

class WebHost final : public ConsoleHost {
 public:
  // Hands the page the palette and the glyphs' code points it draws and reads keys with.
  WebHost();

  double now() override;
  void collectKeys(KeyQueue& keys) override;
  void present(const ScreenModel& screen, std::span<const RowShift> shifts) override;
  void wait(double deadline, KeyQueue& keys) override;
  void ringBell() override;
  void finish(const ScreenModel& screen, std::span<const RowShift> shifts,
              int cursorRow) noexcept override;
  // Restart once the page has asked for a new start in the middle of a run.
  HostEnd ended() const override { return restartAsked_ ? HostEnd::Restart : HostEnd::None; }

  // The name of the file being read and the place the program is at, handed to the page with
  // each screen; null for none.
  void follow(const std::string* currentFile, const ScreenPlace* place) {
    currentFile_ = currentFile;
    place_ = place;
  }

  // The folder in the in-memory file system that holds the disk to read.
  std::string diskDirectory();
  // Keeps the last screen, tells the page the run has ended and waits for a new start.
  void waitForRestart(int status);
  // Forgets a restart asked for: the next run starts afresh.
  void beginRun() { restartAsked_ = false; }

 private:
  ScreenModel shown_;
  bool anyShown_ = false;
  bool restartAsked_ = false;
  const std::string* currentFile_ = nullptr;
  const ScreenPlace* place_ = nullptr;
  std::string shownFile_;
  ScreenPlace shownPlace_;
};

// The rows of the screen as UTF-8 glyphs, one line each, trailing blanks dropped.
std::string screenRowsText(const ScreenModel& screen);

}  // namespace brugnafo
