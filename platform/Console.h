// The colour text console: screen operations over the screen model, the key queue and the tones.
#pragma once

#include <string_view>

#include "platform/ConsoleHost.h"
#include "platform/KeyText.h"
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
  [[noreturn]] void endProgram();

  // Hands the screen and the shifts made since the last showing to the host.
  void show();
  // Shows the screen and sleeps until a key may be waiting.
  void idle();
  // Calls pollKey until it returns a key, idling between polls.
  KeyText waitForKey();
  // Shows the screen and lets time pass until `deadline` (host clock), queueing keys meanwhile.
  void idleUntil(double deadline);

  const ScreenModel& screen() const { return screen_; }
  ScreenModel& screen() { return screen_; }
  // The band shifts made since the screen was last shown.
  std::span<const RowShift> unshownShifts() const { return shifts_.shifts(); }
  int row() const { return row_; }
  int column() const { return column_; }  // 81 while waiting after column 80
  std::uint8_t attr() const { return attr_; }
  ConsoleHost& host() { return host_; }

  // Keys that may wait at once, as in the PC's keyboard buffer; one more is dropped with a bell.
  static constexpr std::size_t kKeyBufferSize = 15;

 private:
  void writeChar(std::uint8_t ch);
  void drawGlyph(std::uint8_t ch);
  void lineEnd();
  void tab();
  void dropOverflowingKeys();

  ConsoleHost& host_;
  SoundDevice& sound_;
  ScreenModel screen_;
  ShiftLog shifts_;
  KeyQueue keys_;
  int row_ = 1;
  int column_ = 1;
  std::uint8_t attr_ = makeAttr(7, 0, false);
  double toneEnd_ = 0;
};

}  // namespace brugnafo
