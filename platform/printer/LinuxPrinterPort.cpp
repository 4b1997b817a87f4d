// The Linux printer port: open, unbuffered non-blocking writes with a deadline, status decoding.
#include "platform/printer/LinuxPrinterPort.h"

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
#include <filesystem>
#include <utility>

#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLongestPollMilliseconds = 50;

// True when the file would sit in /dev or below it; there a missing name is never created.
// A folder that cannot be resolved counts as /dev: the open fails there all the same.
bool isUnderDev(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  const std::string resolved = std::filesystem::canonical(folder, error).string();
  if (error) return true;
  return resolved == "/dev" || resolved.rfind("/dev/", 0) == 0;
}

// write(2) of one byte with SIGPIPE held back, so that a pipe whose reader has gone answers
// EPIPE instead of ending the program.
ssize_t writeOneByte(int fd, std::uint8_t byte) {
  sigset_t pipeOnly;
  sigset_t previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  const ssize_t written = ::write(fd, &byte, 1);
  const int error = errno;
  if (written < 0 && error == EPIPE && !sigismember(&previous, SIGPIPE)) {
    const timespec noWait{};
    sigtimedwait(&pipeOnly, nullptr, &noWait);  // take the signal this write raised
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return written;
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
  close();
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (!isUnderDev(path_)) flags |= O_CREAT;
  const int fd = ::open(path_.c_str(), flags, 0666);
  if (fd < 0) return printerCodeFromErrno(errno);
  struct stat info {};
  characterDevice_ = ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
  if (characterDevice_) ::ioctl(fd, LPABORT, 1);  // faults as EIO rather than endless retries
  fd_ = fd;
  return 0;
}

int LinuxPrinterPort::writeByte(std::uint8_t byte) {
  if (fd_ < 0) return ErrorCode::DeviceUnavailable;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(deadlineSeconds_));
  for (;;) {
    const ssize_t written = writeOneByte(fd_, byte);
    if (written == 1) return 0;
    const int error = written < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) return faultCode(error, false);
    if (Clock::now() >= deadline) return faultCode(error, true);
    waitWritable(fd_, deadline);
  }
}

void LinuxPrinterPort::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  characterDevice_ = false;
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
