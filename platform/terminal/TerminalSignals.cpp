// Signal handlers of the terminal back end, with the little state they share with the program.
#include "platform/terminal/TerminalSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace brugnafo {
namespace {

constexpr std::array<int, 9> kEndingSignals = {SIGTERM, SIGHUP, SIGINT,  SIGQUIT, SIGSEGV,
                                               SIGBUS,  SIGFPE, SIGABRT, SIGILL};

// A signal handler can reach nothing but globals. Restore bytes are double-buffered: the
// program fills the idle buffer, then flips `active`, so a handler always reads a whole one.
struct SignalShared {
  int inputFd = -1;
  int outputFd = -1;
  termios saved{};
  termios raw{};
  int wakeRead = -1;
  int wakeWrite = -1;
  std::array<std::array<char, TerminalSignals::kMaxRestoreBytes>, 2> restore{};
  std::array<std::size_t, 2> restoreLength{};
  std::atomic<int> active{0};
  std::atomic<bool> resized{false};
  std::atomic<bool> resumed{false};
  std::atomic<bool> inUse{false};
};

SignalShared shared;

void writeAllSafely(int fd, const char* bytes, std::size_t length) noexcept {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void giveTerminalBack() noexcept {
  const int i = shared.active.load();
  writeAllSafely(shared.outputFd, shared.restore[i].data(), shared.restoreLength[i]);
  tcsetattr(shared.inputFd, TCSANOW, &shared.saved);
}

void wake() noexcept {
  const char note = 1;
  [[maybe_unused]] const ssize_t n = write(shared.wakeWrite, &note, 1);  // full pipe: already awake
}

void setHandler(int signal, void (*handler)(int), int flags) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

void onEndingSignal(int signal) {
  const int savedErrno = errno;
  giveTerminalBack();
  // SA_RESETHAND has put the default action back and SA_NODEFER lets it act at once.
  raise(signal);
  errno = savedErrno;
}

void onContinue(int);

void onStop(int) {
  const int savedErrno = errno;
  giveTerminalBack();
  setHandler(SIGTSTP, SIG_DFL, 0);
  raise(SIGTSTP);  // SA_NODEFER: the process stops here until SIGCONT
  setHandler(SIGTSTP, onStop, SA_NODEFER | SA_RESTART);
  // An orphaned process group is not stopped at all, and then no SIGCONT comes: take the
  // terminal again here either way.
  tcsetattr(shared.inputFd, TCSANOW, &shared.raw);
  shared.resumed = true;
  wake();
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  tcsetattr(shared.inputFd, TCSANOW, &shared.raw);
  shared.resumed = true;
  wake();
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  shared.resized = true;
  wake();
  errno = savedErrno;
}

}  // namespace

TerminalSignals::TerminalSignals(int inputFd, int outputFd, const termios& saved,
                                 const termios& raw) {
  if (shared.inUse.exchange(true)) return;
  int pipeFds[2];
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    shared.inUse = false;
    return;
  }
  shared.inputFd = inputFd;
  shared.outputFd = outputFd;
  shared.saved = saved;
  shared.raw = raw;
  shared.wakeRead = pipeFds[0];
  shared.wakeWrite = pipeFds[1];
  shared.restoreLength = {0, 0};
  shared.resized = false;
  shared.resumed = false;
  for (int signal : kEndingSignals) setHandler(signal, onEndingSignal, SA_RESETHAND | SA_NODEFER);
  setHandler(SIGTSTP, onStop, SA_NODEFER | SA_RESTART);
  setHandler(SIGCONT, onContinue, SA_RESTART);
  setHandler(SIGWINCH, onResize, SA_RESTART);
  installed_ = true;
}

TerminalSignals::~TerminalSignals() {
  if (!installed_) return;
  for (int signal : kEndingSignals) setHandler(signal, SIG_DFL, 0);
  for (int signal : {SIGTSTP, SIGCONT, SIGWINCH}) setHandler(signal, SIG_DFL, 0);
  close(shared.wakeRead);
  close(shared.wakeWrite);
  shared.wakeRead = shared.wakeWrite = -1;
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

void TerminalSignals::setRestoreBytes(std::string_view bytes) noexcept {
  if (!installed_) return;
  const int idle = 1 - shared.active.load();
  const std::size_t length = std::min(bytes.size(), kMaxRestoreBytes);
  std::memcpy(shared.restore[idle].data(), bytes.data(), length);
  shared.restoreLength[idle] = length;
  shared.active.store(idle);
}

bool TerminalSignals::takeResized() noexcept {
  return installed_ && shared.resized.exchange(false);
}

bool TerminalSignals::takeResumed() noexcept {
  return installed_ && shared.resumed.exchange(false);
}

void TerminalSignals::giveBack() noexcept {
  if (installed_) giveTerminalBack();
}

}  // namespace brugnafo
