// The console host of the browser: the screen on the page's canvas, keys from its events.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/ConsoleHost.h"

namespace brugnafo {

// Thrown out of a wait when the page asks for the reader to start again.
struct WebRestart {};

class WebHost final : public ConsoleHost {
 public:
  // The PC's keyboard buffer held 15 keys; one that finds it full is dropped with a bell.
  static constexpr std::size_t kKeyBufferSize = 15;
  static constexpr double kBellInterval = 0.1;

  // Hands the page the palette and the glyphs' code points it draws and reads keys with.
  WebHost();

  double now() override;
  void collectKeys(KeyQueue& keys) override;
  void present(const ScreenModel& screen, std::span<const RowShift> shifts) override;
  void wait(double deadline, KeyQueue& keys) override;
  void ringBell() override;

  // The name of the file being read, handed to the page with each screen; null for none.
  void follow(const std::string* currentFile) { currentFile_ = currentFile; }

  // The folder in the in-memory file system that holds the disk to read.
  std::string diskDirectory();
  // Keeps the last screen, tells the page the run has ended and waits for a new start.
  void waitForRestart(int status);

 private:
  ScreenModel shown_;
  bool anyShown_ = false;
  const std::string* currentFile_ = nullptr;
  std::string shownFile_;
  double lastBell_ = -1;
};

// The rows of the screen as UTF-8 glyphs, one line each, trailing blanks dropped.
std::string screenRowsText(const ScreenModel& screen);

}  // namespace brugnafo
