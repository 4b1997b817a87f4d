// The console's real back end: the screen model shown on a terminal, keys read from it.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "platform/ConsoleHost.h"
#include "platform/KeyDecoder.h"
#include "platform/terminal/TerminalRenderer.h"
#include "platform/terminal/TerminalSetup.h"
#include "platform/terminal/TerminalSignals.h"
#include "platform/terminal/TerminalSize.h"

namespace brugnafo {

// Owns the terminal from openTerminal() until restore() (or its destructor): raw mode, cursor
// hidden, no alternate screen; the screen is drawn at the terminal's top-left after clearing it
// once. A terminal smaller than 80x25 shows a one-line notice instead, until it is enlarged.
// Input and output are standard input and output; only one may be open at a time.
//
// Throws ProgramEnd::terminalLost() from collectKeys, wait, present and ringBell when the terminal is gone
// (end of input, hang-up, a failed write).
class TerminalHost final : public ConsoleHost {
 public:
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  double now() override;
  void collectKeys(KeyQueue& keys) override;
  void present(ScreenModel& screen) override;
  void wait(double deadline, KeyQueue& keys) override;
  void ringBell() override;

  // Gives the terminal back at the end of the program, whatever the end: shows `screen` as it
  // stands, resets the scrolling region and the colours, places the cursor at column 1 below
  // the last row with content and not above `cursorRow` (the console's row), so the last screen
  // stays in view and the shell prompt comes under it (past row 25 a line end scrolls once),
  // shows the cursor, restores the terminal settings and removes the signal handlers. Never
  // throws; calls after the first do nothing. The destructor does the same without `screen`,
  // from what was last presented.
  void restore(const ScreenModel& screen, int cursorRow) noexcept;

 private:
  friend std::unique_ptr<TerminalHost> openTerminal(std::string& error);
  TerminalHost(int inputFd, int outputFd, TerminalCapabilities capabilities, const termios& saved);

  void applySignalNotes();
  void readInput(KeyQueue& keys);
  void flushEscIfDue(KeyQueue& keys);
  void updateRestoreBytes(const ScreenModel& screen);
  void writeOut(const std::string& bytes);
  bool writeQuietly(const std::string& bytes) noexcept;

  // Bells closer together than this ring once: a text full of bell characters must not
  // drown the terminal in bells.
  static constexpr double kBellInterval = 0.1;

  int inputFd_;
  int outputFd_;
  TerminalCapabilities capabilities_;
  termios saved_;
  termios raw_;
  std::string setupError_;
  std::unique_ptr<TerminalSignals> signals_;
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  TerminalSize size_;
  bool noticeShown_ = false;
  std::string pendingOutput_;  // sent ahead of the next frame
  double escPendingSince_ = 0;
  double lastBell_ = -kBellInterval;
  bool restored_ = false;
};

// Takes over the terminal on standard input and output. Returns null, with a one-line reason in
// `error` (for stderr; the program then ends with a non-zero status), when there is no usable
// terminal: input or output not a terminal, TERM unset, "dumb" or unknown to terminfo, no
// cursor addressing, or the terminal already open.
std::unique_ptr<TerminalHost> openTerminal(std::string& error);

}  // namespace brugnafo
