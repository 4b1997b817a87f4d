// Text file access: bare names in one directory, the creating probe, and the line rule.
#include "platform/FileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kCtrlZ = 0x1A;

int errorCodeFor(int error) {
  switch (error) {
    case ENOENT:
      return ErrorCode::FileNotFound;
    case ENOTDIR:
      return ErrorCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return ErrorCode::PermissionDenied;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return ErrorCode::BadFileName;
    case EMFILE:
    case ENFILE:
      return ErrorCode::TooManyFiles;
    case ENOSPC:
    case EDQUOT:
      return ErrorCode::DiskFull;
    case EIO:
      return ErrorCode::DeviceIoError;
    default:
      return ErrorCode::PathFileAccessError;
  }
}

[[noreturn]] void raiseErrno(int error, const char* operation, const std::string& name) {
  raisePlatformError(errorCodeFor(error), operation, name);
}

bool isBareName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

FileStore::FileStore(const std::string& directory) : buffer_(kBufferSize) {
  directoryFd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd_ < 0) raiseErrno(errno == ENOENT ? ENOTDIR : errno, "FileStore", directory);
}

FileStore::~FileStore() {
  closeFile();
  if (directoryFd_ >= 0) ::close(directoryFd_);
}

// Opens `name` with `flags`; only regular files count as text files, so a directory, a pipe or a
// device never reaches the line reader.
int FileStore::openChecked(const std::string& name, int flags, const char* operation) {
  if (!isBareName(name)) raisePlatformError(ErrorCode::BadFileName, operation, name);
  closeFile();
  const int fd =
      ::openat(directoryFd_, name.c_str(), flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -errno;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    raisePlatformError(ErrorCode::PathFileAccessError, operation, name);
  }
  fd_ = fd;
  name_ = name;
  position_ = available_ = 0;
  physicalEnd_ = false;
  return fd;
}

std::int32_t FileStore::probeLength(const std::string& name) {
  int fd = openChecked(name, O_RDWR | O_CREAT, "probeLength");
  if (fd == -EACCES || fd == -EROFS || fd == -EPERM) {
    // A write-protected file is probed read-only; a missing one that cannot be created fails.
    fd = openChecked(name, O_RDONLY, "probeLength");
    if (fd == -ENOENT) fd = -EACCES;
  }
  if (fd < 0) raiseErrno(-fd, "probeLength", name);
  struct stat info {};
  if (::fstat(fd, &info) != 0) raiseErrno(errno, "probeLength", name);
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  return info.st_size > kMax ? kMax : static_cast<std::int32_t>(info.st_size);
}

void FileStore::openLines(const std::string& name) {
  const int fd = openChecked(name, O_RDONLY, "openLines");
  if (fd < 0) raiseErrno(-fd, "openLines", name);
}

void FileStore::closeFile() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = available_ = 0;
  physicalEnd_ = false;
}

// A hole in a sparse file reads as a run of NULs. NULs are dropped and a run of them acts as one
// NUL does, so a hole becomes a single NUL instead of being read byte by byte.
bool FileStore::skipHole() {
#ifndef SEEK_DATA
  return false;  // no way to ask for holes here: they are read byte by byte
#else
  const off_t here = ::lseek(fd_, 0, SEEK_CUR);
  if (here < 0) return false;
  off_t data = ::lseek(fd_, here, SEEK_DATA);
  if (data < 0) {
    struct stat info {};
    if (errno != ENXIO || ::fstat(fd_, &info) != 0 || here >= info.st_size) {
      ::lseek(fd_, here, SEEK_SET);
      return false;
    }
    data = ::lseek(fd_, 0, SEEK_END);  // the hole runs to the end of the file
  }
  if (data <= here) return false;
  buffer_[0] = 0;
  position_ = 0;
  available_ = 1;
  return true;
#endif
}

void FileStore::fill() {
  if (position_ < available_ || physicalEnd_ || fd_ < 0) return;
  if (skipHole()) return;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      position_ = 0;
      available_ = static_cast<std::size_t>(got);
      return;
    }
    if (got == 0) {
      physicalEnd_ = true;
      return;
    }
    if (errno != EINTR) raiseErrno(errno, "readLine", name_);
  }
}

int FileStore::peekByte() {
  fill();
  return position_ < available_ ? buffer_[position_] : -1;
}

bool FileStore::atEnd() {
  const int next = peekByte();
  return next < 0 || next == kCtrlZ;
}

// A CR ends the line and takes a directly following LF with it. Any other LF is part of the line,
// and so is one CR right after such an LF (or a run of them). NULs are dropped.
std::string FileStore::readLine() {
  std::string line;
  bool afterLineFeed = false;
  for (int b = peekByte(); b >= 0 && b != kCtrlZ; b = peekByte()) {
    ++position_;
    if (b == 0) continue;
    if (b == '\r' && !afterLineFeed) {
      if (peekByte() == '\n') ++position_;
      return line;
    }
    afterLineFeed = b == '\n';
    line.push_back(static_cast<char>(b));
    if (line.size() > kLongestLine)
      raisePlatformError(ErrorCode::OutOfStringSpace, "readLine", name_);
  }
  return line;
}

}  // namespace brugnafo
