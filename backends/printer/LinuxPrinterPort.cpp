// The Linux printer port: open, unbuffered non-blocking writes with a deadline, status decoding.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/printer/LinuxPrinterPort.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <utility>

#include "backends/printer/PrinterPath.h"
#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLongestPollMilliseconds = 50;

// write(2) with SIGPIPE and SIGXFSZ held back, so that a pipe whose reader has gone answers
// EPIPE, and a file at the size limit EFBIG, instead of ending the program.
ssize_t writeHeld(int fd, const std::uint8_t* bytes, std::size_t length) {
  sigset_t held;
  sigset_t previous;
  sigemptyset(&held);
  sigaddset(&held, SIGPIPE);
  sigaddset(&held, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  const ssize_t written = ::write(fd, bytes, length);
  const int error = errno;
  const int raised = error == EPIPE ? SIGPIPE : error == EFBIG ? SIGXFSZ : 0;
  if (written < 0 && raised != 0 && !sigismember(&previous, raised)) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, raised);
    const timespec noWait{};
    sigtimedwait(&one, nullptr, &noWait);  // take the signal this write raised
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
}

Clock::time_point deadlineFrom(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Waits until the descriptor may take a byte, at most until `deadline` and never long.
void waitWritable(int fd, Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return;
  pollfd entry{fd, POLLOUT, 0};
  ::poll(&entry, 1,
         static_cast<int>(left < kLongestPollMilliseconds ? left : kLongestPollMilliseconds));
}

}  // namespace

int printerCodeFromErrno(int error) noexcept {
  switch (error) {
    case ENOSPC:
      return ErrorCode::OutOfPaper;
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return ErrorCode::DeviceUnavailable;
    default:
      return ErrorCode::DeviceIoError;
  }
}

int printerCodeFromStatus(int status, int fallback) noexcept {
  if (status & LP_POUTPA) return ErrorCode::OutOfPaper;
  if (!(status & LP_PSELECD)) return ErrorCode::DeviceTimeout;
  if (!(status & LP_PERRORP)) return ErrorCode::DeviceFault;
  return fallback;
}

LinuxPrinterPort::LinuxPrinterPort(std::string path, double deadlineSeconds)
    : path_(std::move(path)), deadlineSeconds_(deadlineSeconds) {}

LinuxPrinterPort::~LinuxPrinterPort() {
  close();
}

int LinuxPrinterPort::open() {
  closeFile();
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  struct stat info {};
  int fd = -1;
  if (::stat(path_.c_str(), &info) == 0) {
    if (isReadersTerminal(info)) return ErrorCode::DeviceUnavailable;
    fd = ::open(path_.c_str(), kFlags);
  } else if (errno == ENOENT) {
    // Created only where the links lead, never under /dev, and never through a link.
    const std::string target = creationTarget(path_);
    if (target.empty() || isUnderDev(target)) return ErrorCode::DeviceUnavailable;
    fd = ::open(target.c_str(), kFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST) fd = ::open(path_.c_str(), kFlags);  // made meanwhile
  } else {
    return printerCodeFromErrno(errno);
  }
  if (fd < 0) return printerCodeFromErrno(errno);
  if (::fstat(fd, &info) != 0 || isReadersTerminal(info)) {
    ::close(fd);
    return ErrorCode::DeviceUnavailable;
  }
  characterDevice_ = S_ISCHR(info.st_mode);
  regularFile_ = S_ISREG(info.st_mode);
  buffered_ = !characterDevice_;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  if (characterDevice_) ::ioctl(fd, LPABORT, 1);  // faults as EIO rather than endless retries
  fd_ = fd;
  lost_ = false;
  return 0;
}

int LinuxPrinterPort::writeByte(std::uint8_t byte) {
  // The common case for a file or a pipe: the byte joins the bytes waiting to go out.
  if (buffered_ && !jobEnded_ && pending_.size() < kWriteSize) {
    pending_.push_back(byte);
    return 0;
  }
  if (const int code = checkFileStillNamed(); code != 0) return code;
  if (fd_ < 0) return ErrorCode::DeviceUnavailable;
  if (!buffered_) return writeNow(byte);
  if (pending_.size() >= kWriteSize) {
    if (const int code = flush(); code != 0) return code;
  }
  pending_.push_back(byte);
  jobEnded_ = false;
  return 0;
}

// A device takes each byte on its own, within the deadline, its faults told at that byte.
int LinuxPrinterPort::writeNow(std::uint8_t byte) {
  const auto deadline = deadlineFrom(deadlineSeconds_);
  for (;;) {
    const ssize_t written = writeHeld(fd_, &byte, 1);
    if (written == 1) {
      jobEnded_ = false;
      return 0;
    }
    const int error = written < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) return faultCode(error, false);
    if (Clock::now() >= deadline) return faultCode(error, true);
    waitWritable(fd_, deadline);
  }
}

// Writes the waiting bytes in large writes. The deadline measures silence: it starts again
// whenever some bytes are taken. On a fault the bytes not taken stay waiting, in order, for
// the retry, so nothing taken is lost and nothing is written twice.
int LinuxPrinterPort::flush() {
  if (pending_.empty()) return 0;
  if (const int code = checkFileStillNamed(); code != 0) return code;
  if (fd_ < 0) return ErrorCode::DeviceUnavailable;
  std::size_t done = 0;
  int code = 0;
  auto deadline = deadlineFrom(deadlineSeconds_);
  while (done < pending_.size()) {
    const ssize_t written = writeHeld(fd_, pending_.data() + done, pending_.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      deadline = deadlineFrom(deadlineSeconds_);
      continue;
    }
    const int error = written < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) {
      code = faultCode(error, false);
      break;
    }
    if (Clock::now() >= deadline) {
      code = faultCode(error, true);
      break;
    }
    waitWritable(fd_, deadline);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
  return code;
}

int LinuxPrinterPort::finishJob() {
  if (const int code = flush(); code != 0) return code;
  jobEnded_ = true;
  return 0;
}

// A job given up keeps what the printer took: the waiting bytes get one more try.
void LinuxPrinterPort::cancelJob() noexcept {
  flush();
  pending_.clear();
  jobEnded_ = true;
}

// A printer file that is no longer the file at the setting's path (deleted, its folder
// removed, or replaced) would swallow the bytes. Between jobs the path is opened afresh; within
// a job the fault is told (57), and the retry opens the path afresh, so the user knows.
int LinuxPrinterPort::checkFileStillNamed() {
  if (lost_) {
    if (open() != 0) {
      lost_ = true;
      return ErrorCode::DeviceIoError;
    }
    return 0;
  }
  if (!regularFile_ || fd_ < 0) return 0;
  struct stat named {};
  if (::stat(path_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_) {
    return 0;
  }
  const bool betweenJobs = jobEnded_;
  closeFile();
  lost_ = true;
  jobEnded_ = true;
  if (betweenJobs) return checkFileStillNamed();
  return ErrorCode::DeviceIoError;
}

void LinuxPrinterPort::close() noexcept {
  if (fd_ >= 0 || lost_) flush();
  pending_.clear();
  pending_.shrink_to_fit();
  closeFile();
}

void LinuxPrinterPort::closeFile() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  characterDevice_ = false;
  regularFile_ = false;
  buffered_ = false;
  lost_ = false;
}

// A printer device explains an I/O error or a byte not taken in time through its status
// register; without one, a passed deadline is off line and an I/O error is just that.
int LinuxPrinterPort::faultCode(int error, bool deadlinePassed) const {
  if (error == ENOSPC) return ErrorCode::OutOfPaper;
  if (!deadlinePassed && error != EIO) return printerCodeFromErrno(error);
  const int fallback = deadlinePassed ? ErrorCode::DeviceTimeout : ErrorCode::DeviceIoError;
  int status = 0;
  if (characterDevice_ && ::ioctl(fd_, LPGETSTATUS, &status) == 0) {
    return printerCodeFromStatus(status, fallback);
  }
  return fallback;
}

}  // namespace brugnafo
