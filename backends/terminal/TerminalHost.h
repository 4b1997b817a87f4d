// The console's real back end: the screen model shown on a terminal, keys read from it.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "backends/terminal/KeyDecoder.h"
#include "backends/terminal/RestoreComposer.h"
#include "backends/terminal/TerminalRenderer.h"
#include "backends/terminal/TerminalSetup.h"
#include "backends/terminal/TerminalSignals.h"
#include "backends/terminal/TerminalSize.h"
#include "platform/ConsoleHost.h"

namespace brugnafo {

// Owns the terminal from openTerminal() until restore() (or its destructor): raw mode, cursor
// hidden, the alternate screen where terminfo has one (smcup/rmcup); the screen is drawn at the
// terminal's top-left after erasing it once. A terminal smaller than 80x25 shows a one-line
// notice instead, until it is enlarged; keys typed meanwhile are dropped. Input and output are
// standard input and output; only one may be open at a time.
//
// The frame pipeline, from the program's drawing to the bytes on the terminal:
// 1. Console operations change the ScreenModel (25x80 cells of CP437 glyph and attribute); the
//    Console records each one-row band shift in its ShiftLog.
// 2. Whenever the program is about to wait, and before it takes a key, the Console calls
//    present() with the model and the shifts since the last frame: the TerminalRenderer
//    compares the model with its own copy of what the terminal shows, replays the shifts with a
//    scrolling region where that is shorter, and writes the cells that still differ (erasing
//    runs of blanks where the terminal has bce). One write per frame; the Console then clears
//    its log.
// 3. Each frame written leaves its scene with the RestoreComposer: the screen, its width, and
//    whether a scrolling region may be set. The bytes that give the terminal back (reset region
//    and colours, leave the alternate screen, the last screen's rows as lines on the normal
//    screen, the cursor shown) are made from it only when they are needed: by the signal
//    handlers at an ending signal or a stop, without allocating, and at the end.
// 4. restore() at the end writes a last frame, also when it leaves the alternate screen next
//    (a terminal that keeps one screen shows only that frame), and the same bytes, then the
//    saved settings.
//
// When the terminal is gone (end of input, hang-up, a failed write) ended() says so and the
// calls do nothing from then on.
class TerminalHost final : public ConsoleHost {
 public:
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  double now() override;
  void collectKeys(KeyQueue& keys) override;
  void present(const ScreenModel& screen, std::span<const RowShift> shifts) override;
  void wait(double deadline, KeyQueue& keys) override;
  void ringBell() override;
  void finish(const ScreenModel& screen, std::span<const RowShift> shifts,
              int cursorRow) noexcept override;
  HostEnd ended() const override { return lost_ ? HostEnd::TerminalLost : HostEnd::None; }

  // Gives the terminal back at the end of the program, whatever the end: shows `screen` as it
  // stands, resets the scrolling region and the colours, and keeps the last screen in view with
  // the shell prompt under it: with an alternate screen, it leaves it and writes the screen's
  // rows down to the last with content (and not above `cursorRow`, the console's row) onto the
  // normal screen in their colours; without, it places the cursor at column 1 below them (past
  // row 25 a line end scrolls once). Then it shows the cursor, restores the terminal settings
  // and removes the signal handlers, with the ending signals blocked meanwhile; a stalled
  // terminal is waited on for a bounded time only. Never throws; calls after the first do
  // nothing. The destructor does the same without `screen`, from what was last presented.
  void restore(const ScreenModel& screen, std::span<const RowShift> unshown,
               int cursorRow) noexcept;

 private:
  friend std::unique_ptr<TerminalHost> openTerminal(std::string& error);
  TerminalHost(int inputFd, int outputFd, TerminalCapabilities capabilities, const termios& saved);

  void applySignalNotes();
  void readInput(KeyQueue& keys);
  void flushEscIfDue(KeyQueue& keys);
  void deliver(KeyQueue& arrived, KeyQueue& keys);
  RestoreScene sceneOf(const ScreenModel& screen) const;
  int lineWidth() const noexcept;
  void writeOut(const std::string& bytes);
  bool writeQuietly(const std::string& bytes) noexcept;

  int inputFd_;
  int outputFd_;
  TerminalCapabilities capabilities_;
  termios saved_;
  termios raw_;
  std::string setupError_;
  RestoreComposer composer_;  // outlives the signal handlers, which read it
  std::unique_ptr<TerminalSignals> signals_;
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  TerminalSize size_;
  bool noticeShown_ = false;
  std::string pendingOutput_;  // sent ahead of the next frame
  double escPendingSince_ = 0;
  bool lost_ = false;
  bool restored_ = false;
  bool justRead_ = false;  // wait() read input, and nothing has asked for keys since
};

// Takes over the terminal on standard input and output. Returns null, with a one-line reason in
// `error` (for stderr; the program then ends with a non-zero status), when there is no usable
// terminal: input or output not a terminal, TERM unset, "dumb" or unknown to terminfo, no
// cursor addressing, or the terminal already open.
std::unique_ptr<TerminalHost> openTerminal(std::string& error);

}  // namespace brugnafo
