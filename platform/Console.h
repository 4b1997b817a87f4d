// The colour text console: screen operations over the screen model, the key queue and the tones.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/ConsoleHost.h"
#include "platform/KeyText.h"
#include "platform/ProgramEnd.h"
#include "platform/ScreenModel.h"
#include "platform/SoundDevice.h"

namespace brugnafo {

// One clock tick of the PC's interval timer, the unit of tone lengths.
inline constexpr double kTickSeconds = 65536.0 / 1193182.0;

enum class BandDirection { Up, Down };

class Console {
 public:
  Console(ConsoleHost& host, SoundDevice& sound);

  // fg 0-31 (16-31 blink fg-16), bg 0-15 (shown modulo 8). Error 5 when out of range.
  void setColour(int foreground, int background);
  void clearScreen();
  // row 1-25, column 1-80. Error 5 when out of range.
  void moveCursor(int row, int column);
  void putText(std::string_view text);
  void putLine(std::string_view text);
  void putNumberField(double value);
  void putTextField(std::string_view text);
  // Shows the screen, then takes the oldest waiting key (empty when none): what was drawn before
  // a key is acted on always reaches the terminal, however fast keys are typed ahead.
  KeyText pollKey();
  // hz 37-32767, ticks 0-65535 (fractions allowed). Error 5 when out of range.
  void playTone(double hz, double ticks);
  void beep();
  // Moves rows 2-20 one row up or down; the freed row becomes blank, black on black.
  void scrollRows(BandDirection direction);
  // Ends the run: `run` returns `end`.
  [[noreturn]] void endProgram(RunEnd end = RunEnd::quit());
  // Calls pollKey until it returns a key, showing the screen and sleeping between polls.
  KeyText waitForKey();

  // Shows the screen now, for a step that keeps the program busy for a while.
  void flush();
  // The host's clock, in seconds (the one that times tones, the bell and key waits).
  double now() { return host_.now(); }
  // Gives the screen to the host for the last time, at the end of the run.
  void finish() noexcept;

  // Runs `body`; returns how the run ended when it ended inside (endProgram, the terminal lost,
  // a restart asked), or nothing when `body` returned.
  std::optional<RunEnd> run(const std::function<void()>& body);

  const ScreenModel& screen() const { return screen_; }
  int row() const { return row_; }
  int column() const { return column_; }  // 81 while waiting after column 80
  std::uint8_t attr() const { return attr_; }

  // Keys that may wait at once, as in the PC's keyboard buffer; one more is dropped with a bell.
  static constexpr std::size_t kKeyBufferSize = 15;
  // Bells closer together than this ring once: a text full of bell characters must not drown
  // the terminal in bells.
  static constexpr double kBellInterval = 0.1;

 private:
  void writeChar(std::uint8_t ch);
  void drawGlyph(std::uint8_t ch);
  void lineEnd();
  void tab();
  void dropOverflowingKeys();
  void show();
  void idle();
  void idleUntil(double deadline);
  void ringBell();
  void checkHost();

  // What carries a run's end out of the procedures to run().
  struct Unwind {
    RunEnd end;
  };

  ConsoleHost& host_;
  SoundDevice& sound_;
  ScreenModel screen_;
  ShiftLog shifts_;
  KeyQueue keys_;
  int row_ = 1;
  int column_ = 1;
  std::uint8_t attr_ = makeAttr(7, 0, false);
  double toneEnd_ = 0;
  double lastBell_ = -kForever;
};

}  // namespace brugnafo
