// Signals while the terminal is raw: give it back on the way out, stop and resume, note resizes.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <termios.h>

#include <string_view>

#include "backends/terminal/RestoreComposer.h"

namespace brugnafo {

// Installs the handlers for as long as it lives; only one may exist at a time. The dispositions
// found at the start are put back at the end.
//
// Every signal whose default action ends the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, the
// crash signals, SIGUSR1/2, the timers, SIGIO, SIGPWR, SIGSTKFLT, SIGSYS, SIGTRAP, SIGXCPU and
// the real-time signals) gives the terminal back and then ends the process by that signal's
// default action. While the terminal is given back every such signal is blocked, so a second
// one cannot cut the restore short, and the restore waits on a terminal that takes no output
// for at most kGiveBackMilliseconds (a slow one that keeps taking it, ten times that in all). A
// signal that was ignored at the start stays ignored. SIGPIPE and SIGXFSZ are ignored, so a write
// past a file size limit or into a closed pipe fails with an error (EFBIG, EPIPE) that its caller
// reports, instead of ending the program.
//
// SIGTSTP writes the stop bytes, puts back the saved settings and stops; on resuming it takes
// raw mode again and notes a resume (SIGCONT does the same). SIGWINCH only notes a resize.
// Notes also wake a poll on wakeFd().
//
// The terminal is given back or taken only while this process group owns it (tcgetpgrp), and
// its settings are put back with SIGTTOU held off: an ending signal ends the reader wherever it
// is, stopped or in the background (Ctrl-Z, then kill %1), without stopping again on the way.
//
// Handlers use only async-signal-safe calls: write, poll, fcntl, tcgetpgrp, getpgrp,
// tcsetattr, sigaction, sigprocmask, raise, pause.
class TerminalSignals {
 public:
  static constexpr std::size_t kMaxRestoreBytes = RestoreComposer::kMaxBytes;
  static constexpr int kGiveBackMilliseconds = 500;

  TerminalSignals(int inputFd, int outputFd, const termios& saved, const termios& raw);
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Whether the handlers are in place (false if another instance exists or the pipe failed).
  bool installed() const noexcept { return installed_; }
  // The errno of a wake-up pipe that could not be made; 0 when it was made or not tried.
  int pipeError() const noexcept { return pipeError_; }

  // The read end of the wake-up pipe; readable after a note.
  int wakeFd() const noexcept;
  void drainWakeups() noexcept;

  // What makes the bytes written when an ending signal takes the terminal back, and when the
  // program is stopped (Ctrl-Z), at the moment of the signal; it must outlive the handlers.
  // Without one, only the colours are reset.
  void setComposer(const RestoreComposer* composer) noexcept;
  static constexpr std::size_t kMaxStopBytes = 256;

  // True once after each resize / resume.
  bool takeResized() noexcept;
  bool takeResumed() noexcept;

  // Gives the terminal back as an ending signal would, with the ending signals blocked:
  // writes `bytes` within the time limit and puts back the saved settings. The signals stay
  // blocked until the handlers are removed, so one that came meanwhile then acts.
  void giveBack(std::string_view bytes) noexcept;
  // The same with the bytes an ending signal would write now.
  void giveBackAsAtASignal() noexcept;

 private:
  bool startGivingBack() noexcept;

  bool installed_ = false;
  int pipeError_ = 0;
};

}  // namespace brugnafo
