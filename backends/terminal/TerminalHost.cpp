// Terminal back end: frames out, keys in, waiting in poll(), and giving the terminal back.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/terminal/TerminalHost.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>

#include "backends/terminal/BoundedWrite.h"
#include "backends/terminal/RawMode.h"
#include "backends/terminal/TerminalRestore.h"
#include "platform/ProgramEnd.h"

namespace brugnafo {
namespace {

constexpr int kMaxReadsPerCollect = 16;  // keeps a flood of input from holding the program

timespec toTimespec(double seconds) {
  seconds = std::max(seconds, 0.0);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
  return ts;
}

constexpr int kSilentTerminalMilliseconds =
    1000;  // a terminal that takes nothing for so long is gone

}  // namespace

TerminalHost::TerminalHost(int inputFd, int outputFd, TerminalCapabilities capabilities,
                           const termios& saved)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      capabilities_(std::move(capabilities)),
      saved_(saved),
      raw_(rawModeOf(saved)),
      composer_(capabilities_),
      renderer_(capabilities_.colourMode, capabilities_.backColourErase,
                capabilities_.eraseCharacters) {
  for (const auto& [bytes, scanCode] : capabilities_.keyStrings) {
    decoder_.addSequence(bytes, scanCode);
  }
  signals_ = std::make_unique<TerminalSignals>(inputFd_, outputFd_, saved_, raw_);
  if (const int error = signals_->pipeError(); error != 0) {
    setupError_ = std::string("cannot make the signal pipe (pipe2): ") + std::strerror(error);
    return;
  }
  if (!signals_->installed()) {
    setupError_ = "the terminal is already in use by this program";
    return;
  }
  signals_->setComposer(&composer_);
  pendingOutput_ = capabilities_.enterAltScreen + capabilities_.hideCursor;
  // Nothing allocates from here on, so the terminal is never left raw by a failed allocation.
  if (tcsetattr(inputFd_, TCSANOW, &raw_) != 0) {
    setupError_ = std::string("cannot set the terminal's input mode: ") + std::strerror(errno);
    return;
  }
  size_ = querySize(outputFd_);
}

TerminalHost::~TerminalHost() {
  if (!restored_ && signals_) signals_->giveBackAsAtASignal();
  restored_ = true;
}

double TerminalHost::now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void TerminalHost::collectKeys(KeyQueue& keys) {
  // Right after wait() has read what the terminal had, asking it again finds nothing: a key
  // typed since is taken by the next collect or wait.
  const bool justRead = justRead_;
  justRead_ = false;
  for (int i = 0; i < kMaxReadsPerCollect && !lost_ && !justRead; ++i) {
    pollfd p{inputFd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || p.revents == 0) break;
    readInput(keys);
  }
  flushEscIfDue(keys);
}

void TerminalHost::present(const ScreenModel& screen, std::span<const RowShift> shifts) {
  if (lost_) return;
  applySignalNotes();
  std::string out = std::move(pendingOutput_);
  pendingOutput_.clear();
  if (fitsScreen(size_)) {
    out += renderer_.render(screen, shifts);
    noticeShown_ = false;
  } else if (!noticeShown_) {
    out += sizeNoticeFrame(size_);
    noticeShown_ = true;
  }
  if (out.empty()) return;
  // The signal path must already know what this frame shows when it is written.
  composer_.setScene(sceneOf(screen));
  writeOut(out);
}

void TerminalHost::wait(double deadline, KeyQueue& keys) {
  if (lost_) return;
  double wakeAt = deadline;
  if (decoder_.incomplete()) {
    wakeAt = std::min(wakeAt, escPendingSince_ + capabilities_.loneEscDelay);
  }
  timespec ts{};
  const timespec* timeout = nullptr;
  if (!std::isinf(wakeAt)) {
    ts = toTimespec(wakeAt - now());
    timeout = &ts;
  }
  pollfd fds[2] = {{inputFd_, POLLIN, 0}, {signals_ ? signals_->wakeFd() : -1, POLLIN, 0}};
  if (ppoll(fds, 2, timeout, nullptr) < 0) {
    if (errno == EINTR) return;  // a signal: its note is handled by the next present
    lost_ = true;
    return;
  }
  if (fds[1].revents != 0 && signals_) signals_->drainWakeups();
  if (fds[0].revents != 0) {
    readInput(keys);
    justRead_ = true;
  }
  if (!lost_) flushEscIfDue(keys);
}

void TerminalHost::ringBell() {
  if (!lost_) writeOut("\a");
}

void TerminalHost::finish(const ScreenModel& screen, std::span<const RowShift> shifts,
                          int cursorRow) noexcept {
  restore(screen, shifts, cursorRow);
}

void TerminalHost::restore(const ScreenModel& screen, std::span<const RowShift> unshown,
                           int cursorRow) noexcept {
  if (restored_) return;
  restored_ = true;
  std::string out;
  try {
    applySignalNotes();
    out = std::move(pendingOutput_);
    // The last frame is drawn even where the alternate screen is left next: a terminal that
    // keeps one screen only shows it, and the lines below then follow it.
    if (fitsScreen(size_)) out += renderer_.render(screen, unshown);
    if (!fitsScreen(size_) && !noticeShown_) out += sizeNoticeFrame(size_);
    out += composer_.composeFor(sceneOf(screen), cursorRow);
  } catch (...) {
    // Out of memory while building the last frame: the terminal is given back from the last
    // frame shown, as a signal would, which needs no memory.
    if (signals_) signals_->giveBackAsAtASignal();
    out.clear();
  }
  if (signals_) {
    signals_->giveBack(out);
  } else {
    writeWithin(outputFd_, out.data(), out.size(), TerminalSignals::kGiveBackMilliseconds);
    tcsetattr(inputFd_, TCSANOW, &saved_);
  }
  signals_.reset();
}

RestoreScene TerminalHost::sceneOf(const ScreenModel& screen) const {
  RestoreScene scene;
  scene.screen = screen;
  scene.width = lineWidth();
  scene.fits = fitsScreen(size_);
  if (!scene.fits) scene.rowBelowNotice = rowBelowSizeNotice(size_);
  scene.regionMayBeSet = renderer_.regionMayBeSet();
  return scene;
}

int TerminalHost::lineWidth() const noexcept {
  return std::min(size_.columns, ScreenModel::Columns);
}

void TerminalHost::applySignalNotes() {
  if (!signals_) return;  // restored: no handlers, no notes
  const bool resumed = signals_->takeResumed();
  const bool resized = signals_->takeResized();
  // The stop left the alternate screen and the shell showed the cursor.
  if (resumed) pendingOutput_ += capabilities_.enterAltScreen + capabilities_.hideCursor;
  if (resumed || resized) {
    size_ = querySize(outputFd_);
    renderer_.forget();
    noticeShown_ = false;
  }
}

void TerminalHost::readInput(KeyQueue& keys) {
  char buffer[4096];
  const ssize_t n = read(inputFd_, buffer, sizeof buffer);
  if (n > 0) {
    flushEscIfDue(keys);
    KeyQueue arrived;
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), arrived);
    deliver(arrived, keys);
    if (decoder_.incomplete()) escPendingSince_ = now();
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // End of input, a hang-up or a read error: nobody is typing any more.
  lost_ = true;
}

void TerminalHost::flushEscIfDue(KeyQueue& keys) {
  if (decoder_.incomplete() && now() >= escPendingSince_ + capabilities_.loneEscDelay) {
    KeyQueue arrived;
    decoder_.flush(arrived);
    deliver(arrived, keys);
  }
}

// Keys typed while the too-small notice shows were typed at a screen nobody could see: they
// are not acted on.
void TerminalHost::deliver(KeyQueue& arrived, KeyQueue& keys) {
  applySignalNotes();  // the size the user sees now
  if (!fitsScreen(size_)) return;
  for (KeyText& key : arrived) keys.push_back(std::move(key));
}

void TerminalHost::writeOut(const std::string& bytes) {
  if (!writeQuietly(bytes)) lost_ = true;
}

// Frames go out with the descriptor as the terminal has it (blocking, normally: output stopped
// with Ctrl-S holds the program, as it should); a non-blocking one that takes nothing for a
// second is a terminal gone.
bool TerminalHost::writeQuietly(const std::string& bytes) noexcept {
  return writeAll(outputFd_, bytes.data(), bytes.size(), kSilentTerminalMilliseconds, 0);
}

namespace {

// The set-up reads the terminal's description (terminfo) before it makes the signal pipe: with
// no descriptor to spare it says so, rather than calling the terminal type unknown.
bool descriptorToSpare(std::string& error) {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != EMFILE && errno != ENFILE) return true;
  error = std::string("cannot read the terminal's description (terminfo): ") + std::strerror(errno);
  return false;
}

}  // namespace

std::unique_ptr<TerminalHost> openTerminal(std::string& error) try {
  if (!descriptorToSpare(error)) return nullptr;
  auto capabilities = readTerminalCapabilities(STDIN_FILENO, STDOUT_FILENO, error);
  if (!capabilities) return nullptr;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<TerminalHost> host(
      new TerminalHost(STDIN_FILENO, STDOUT_FILENO, std::move(*capabilities), saved));
  if (!host->setupError_.empty()) {
    error = host->setupError_;
    return nullptr;
  }
  return host;
} catch (const std::bad_alloc&) {
  // Too little memory to take the terminal over: said plainly, the terminal untouched.
  error = "Out of memory";
  return nullptr;
}

}  // namespace brugnafo
