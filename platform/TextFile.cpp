// Reading an open text file by offset, within the length it had when it was opened.
#include "platform/TextFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/FileErrors.h"

namespace brugnafo {

TextFile::TextFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && info.st_size > 0) {
    openedLength_ = end_ = static_cast<std::uint64_t>(info.st_size);
  }
}

TextFile::~TextFile() {
  ::close(fd_);
}

std::size_t TextFile::readAt(std::uint64_t offset, unsigned char* into, std::size_t size) {
  if (offset >= end_) return 0;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ - offset));
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t n = ::pread(fd_, into + got, wanted - got, static_cast<off_t>(offset + got));
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      end_ = offset + got;  // the file has become shorter
      break;
    } else if (errno != EINTR) {
      raiseFileError(errno, "readLine", name_);
    }
  }
  return got;
}

std::uint64_t TextFile::dataFrom(std::uint64_t offset) {
#ifdef SEEK_DATA
  if (offset >= end_) return offset;
  const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return std::min<std::uint64_t>(static_cast<std::uint64_t>(data), end_);
  if (errno == ENXIO) {
    // Past the file's end (it has become shorter), or in a hole that runs to its end.
    refreshEnd();
    return offset >= end_ ? offset : end_;
  }
#endif
  return offset;
}

void TextFile::refreshEnd() {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return;
  const auto now = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  end_ = std::min(end_, now);
}

}  // namespace brugnafo
