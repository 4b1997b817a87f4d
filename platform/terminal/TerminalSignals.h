// Signals while the terminal is raw: give it back on the way out, stop and resume, note resizes.
#pragma once

#include <termios.h>

#include <string_view>

namespace brugnafo {

// Installs the handlers for as long as it lives; only one may exist at a time.
//
// SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGABRT,
// SIGILL) write the restore bytes, put back the saved terminal settings and end the process by
// the signal's default action. SIGTSTP does the same and stops; SIGCONT takes raw mode again and
// notes a resume. SIGWINCH only notes a resize. Notes also wake a poll on wakeFd().
//
// Handlers use only async-signal-safe calls: write, tcsetattr, sigaction, raise.
class TerminalSignals {
 public:
  static constexpr std::size_t kMaxRestoreBytes = 256;

  TerminalSignals(int inputFd, int outputFd, const termios& saved, const termios& raw);
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Whether the handlers are in place (false if another instance exists or the pipe failed).
  bool installed() const noexcept { return installed_; }

  // The read end of the wake-up pipe; readable after a note.
  int wakeFd() const noexcept;
  void drainWakeups() noexcept;

  // The bytes written when a signal takes the terminal back; longer ones are cut.
  void setRestoreBytes(std::string_view bytes) noexcept;

  // True once after each resize / resume.
  bool takeResized() noexcept;
  bool takeResumed() noexcept;

  // Gives the terminal back as a signal would: the restore bytes and the saved settings.
  void giveBack() noexcept;

 private:
  bool installed_ = false;
};

}  // namespace brugnafo
