// Signal handlers of the terminal back end, with the little state they share with the program.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/TerminalSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "backends/terminal/BoundedWrite.h"

namespace brugnafo {
namespace {

// The signals whose default action ends the process, besides the real-time ones. SIGPIPE and
// SIGXFSZ are ignored instead (see kIgnoredSignals).
constexpr std::array<int, 20> kFixedEndingSignals = {
    SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGSEGV, SIGBUS,    SIGFPE,  SIGABRT, SIGILL, SIGTRAP,
    SIGSYS,  SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR, SIGSTKFLT};
constexpr std::array<int, 2> kIgnoredSignals = {SIGPIPE, SIGXFSZ};
constexpr int kMaxSignal = 65;

// A signal handler can reach nothing but globals. The restore bytes are made at the signal, by
// the composer, from the scene the last frame left (which it keeps whole).
struct SignalShared {
  int inputFd = -1;
  int outputFd = -1;
  termios saved{};
  termios raw{};
  int wakeRead = -1;
  int wakeWrite = -1;
  std::atomic<const RestoreComposer*> composer{nullptr};
  sigset_t ending{};  // every signal handled as an ending one
  std::array<struct sigaction, kMaxSignal> previous{};
  std::array<bool, kMaxSignal> replaced{};
  std::atomic<bool> givingBack{false};
  sigset_t maskBeforeGiveBack{};
  bool blockedByGiveBack = false;
  std::atomic<bool> resized{false};
  std::atomic<bool> resumed{false};
  std::atomic<bool> inUse{false};
};

SignalShared shared;
// Apart from `shared` and with no initialiser, so that the buffer takes no room in the program
// file (.bss) and only the pages written to become resident. One handler uses it at a time.
std::array<char, TerminalSignals::kMaxRestoreBytes> restoreBuffer;

void wake() noexcept {
  const char note = 1;
  [[maybe_unused]] const ssize_t n = write(shared.wakeWrite, &note, 1);  // full pipe: already awake
}

// Whether the terminal is this process group's to give back or take: a process in the
// background that set the terminal's mode would be stopped by SIGTTOU (and would change the
// shell's terminal). A terminal whose owner cannot be read (hung up) is tried all the same.
bool inForeground() noexcept {
  const pid_t owner = tcgetpgrp(shared.inputFd);
  return owner < 0 || owner == getpgrp();
}

// Puts back the saved settings with SIGTTOU held off, so that a restore never stops the
// process, even one moved to the background a moment ago.
void putBackSettings() noexcept {
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &previous);
  tcsetattr(shared.inputFd, TCSANOW, &shared.saved);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Takes raw mode again after a stop or a resume, only in the foreground: resumed in the
// background the reader waits to be brought back (SIGCONT again) without touching the terminal.
void takeTerminalAgain() noexcept {
  if (!inForeground()) return;
  tcsetattr(shared.inputFd, TCSANOW, &shared.raw);
  shared.resumed = true;
  wake();
}

constexpr std::string_view kColoursReset = "\x1b[0m";

void writeRestoreBytes() noexcept {
  const RestoreComposer* composer = shared.composer.load();
  const std::size_t length =
      composer != nullptr ? composer->compose(restoreBuffer.data(), restoreBuffer.size()) : 0;
  if (composer == nullptr) {
    writeWithin(shared.outputFd, kColoursReset.data(), kColoursReset.size(),
                TerminalSignals::kGiveBackMilliseconds);
    return;
  }
  writeWithin(shared.outputFd, restoreBuffer.data(), length,
              TerminalSignals::kGiveBackMilliseconds);
}

// A disposition: `handler` with `flags`, blocking `mask` (none when null) while it runs.
struct sigaction dispositionOf(void (*handler)(int), int flags, const sigset_t* mask) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  if (mask != nullptr) {
    action.sa_mask = *mask;
  } else {
    sigemptyset(&action.sa_mask);
  }
  action.sa_flags = flags;
  return action;
}

void setHandler(int signal, void (*handler)(int), int flags, const sigset_t* mask) noexcept {
  const struct sigaction action = dispositionOf(handler, flags, mask);
  sigaction(signal, &action, nullptr);
}

// Runs with every ending signal blocked (the handler's mask), so nothing interrupts the restore.
void onEndingSignal(int signal) {
  if (shared.givingBack.exchange(true)) {
    // Another thread is giving the terminal back. The signal goes to the process again, to act
    // once that is done (every thread blocks it until then), and this thread waits for it.
    kill(getpid(), signal);
    for (;;) pause();
  }
  // In the background the terminal is the shell's: nothing of ours is written to it.
  if (inForeground()) {
    writeRestoreBytes();
    putBackSettings();
  }
  // End by the signal itself, as though it had never been caught.
  setHandler(signal, SIG_DFL, 0, nullptr);
  raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // Not reached for a signal whose default action ends the process.
}

void onStop(int) {
  const int savedErrno = errno;
  if (inForeground()) {
    std::array<char, TerminalSignals::kMaxStopBytes> stop;
    const RestoreComposer* composer = shared.composer.load();
    const std::size_t length =
        composer != nullptr ? composer->composeStop(stop.data(), stop.size()) : 0;
    writeWithin(shared.outputFd, stop.data(), length, TerminalSignals::kGiveBackMilliseconds);
    putBackSettings();
  }
  setHandler(SIGTSTP, SIG_DFL, 0, nullptr);
  raise(SIGTSTP);  // SA_NODEFER: the process stops here until SIGCONT
  setHandler(SIGTSTP, onStop, SA_NODEFER | SA_RESTART, &shared.ending);
  // An orphaned process group is not stopped at all, and then no SIGCONT comes: take the
  // terminal again here either way.
  takeTerminalAgain();
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  takeTerminalAgain();
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  shared.resized = true;
  wake();
  errno = savedErrno;
}

// Replaces the disposition of `signal`, keeping the old one to put back.
void replace(int signal, void (*handler)(int), int flags, const sigset_t* mask) noexcept {
  if (signal <= 0 || signal >= kMaxSignal) return;
  const struct sigaction action = dispositionOf(handler, flags, mask);
  if (sigaction(signal, &action, &shared.previous[signal]) == 0) shared.replaced[signal] = true;
}

bool ignoredAtStart(int signal) noexcept {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

template <typename Visit>
void forEachEndingSignal(Visit visit) {
  for (int signal : kFixedEndingSignals) visit(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
}

}  // namespace

TerminalSignals::TerminalSignals(int inputFd, int outputFd, const termios& saved,
                                 const termios& raw) {
  if (shared.inUse.exchange(true)) return;
  int pipeFds[2];
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    pipeError_ = errno;
    shared.inUse = false;
    return;
  }
  shared.inputFd = inputFd;
  shared.outputFd = outputFd;
  shared.saved = saved;
  shared.raw = raw;
  shared.wakeRead = pipeFds[0];
  shared.wakeWrite = pipeFds[1];
  shared.composer = nullptr;
  shared.resized = false;
  shared.resumed = false;
  shared.givingBack = false;
  shared.blockedByGiveBack = false;
  shared.replaced.fill(false);

  sigemptyset(&shared.ending);
  forEachEndingSignal([](int signal) { sigaddset(&shared.ending, signal); });
  forEachEndingSignal([](int signal) {
    if (!ignoredAtStart(signal)) replace(signal, onEndingSignal, 0, &shared.ending);
  });
  for (int signal : kIgnoredSignals) replace(signal, SIG_IGN, 0, nullptr);
  replace(SIGTSTP, onStop, SA_NODEFER | SA_RESTART, &shared.ending);
  replace(SIGCONT, onContinue, SA_RESTART, nullptr);
  replace(SIGWINCH, onResize, SA_RESTART, nullptr);
  installed_ = true;
}

TerminalSignals::~TerminalSignals() {
  if (!installed_) return;
  for (int signal = 1; signal < kMaxSignal; ++signal) {
    if (shared.replaced[signal]) sigaction(signal, &shared.previous[signal], nullptr);
  }
  shared.replaced.fill(false);
  shared.composer = nullptr;
  close(shared.wakeRead);
  close(shared.wakeWrite);
  shared.wakeRead = shared.wakeWrite = -1;
  // A signal that came while the terminal was given back acts now, as it would have then.
  if (shared.blockedByGiveBack) {
    shared.blockedByGiveBack = false;
    pthread_sigmask(SIG_SETMASK, &shared.maskBeforeGiveBack, nullptr);
  }
  shared.inUse = false;
}

int TerminalSignals::wakeFd() const noexcept {
  return installed_ ? shared.wakeRead : -1;
}

void TerminalSignals::drainWakeups() noexcept {
  if (!installed_) return;
  char buffer[64];
  while (read(shared.wakeRead, buffer, sizeof buffer) > 0) {
  }
}

void TerminalSignals::setComposer(const RestoreComposer* composer) noexcept {
  if (installed_) shared.composer = composer;
}

bool TerminalSignals::takeResized() noexcept {
  return installed_ && shared.resized.exchange(false);
}

bool TerminalSignals::takeResumed() noexcept {
  return installed_ && shared.resumed.exchange(false);
}

// Blocks the ending signals until the handlers are removed, and answers whether this thread is
// the one to give the terminal back (no handler in another thread at it, and the terminal still
// this process group's).
bool TerminalSignals::startGivingBack() noexcept {
  if (!installed_) return false;
  if (!shared.blockedByGiveBack) {
    pthread_sigmask(SIG_BLOCK, &shared.ending, &shared.maskBeforeGiveBack);
    shared.blockedByGiveBack = true;
  }
  if (shared.givingBack.exchange(true)) return false;  // a handler in another thread is at it
  return inForeground();  // else the shell's terminal now; it has its own settings
}

void TerminalSignals::giveBack(std::string_view bytes) noexcept {
  if (!startGivingBack()) return;
  writeWithin(shared.outputFd, bytes.data(), bytes.size(), kGiveBackMilliseconds);
  putBackSettings();
}

void TerminalSignals::giveBackAsAtASignal() noexcept {
  if (!startGivingBack()) return;
  writeRestoreBytes();
  putBackSettings();
}

}  // namespace brugnafo
