// Text file access: bare names in one directory, the creating probe, and the line rule.
#include "platform/FileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>

#include "platform/FileErrors.h"
#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

constexpr int kOpenFlags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

bool isBareName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool refusesWriting(int error) {
  return error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY;
}

}  // namespace

FileStore::FileStore(const std::string& directory) {
  directoryFd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd_ < 0) raiseFileError(errno == ENOENT ? ENOTDIR : errno, "FileStore", directory);
}

FileStore::~FileStore() {
  closeFile();
  if (directoryFd_ >= 0) ::close(directoryFd_);
}

// Opens `name` when it names a regular file, following links. The type is looked at before the
// open, so a device, a pipe or a directory is never opened, and checked again on the open file
// in case the name was changed in between. -errno when the name is missing or the open refused.
int FileStore::openExisting(const std::string& name, int access, const char* operation) {
  if (!isBareName(name)) raisePlatformError(ErrorCode::BadFileName, operation, name);
  struct stat named {};
  if (::fstatat(directoryFd_, name.c_str(), &named, 0) != 0) return -errno;
  if (!S_ISREG(named.st_mode)) raisePlatformError(ErrorCode::PathFileAccessError, operation, name);
  const int fd = ::openat(directoryFd_, name.c_str(), access | kOpenFlags);
  if (fd < 0) return -errno;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    ::close(fd);
    raisePlatformError(ErrorCode::PathFileAccessError, operation, name);
  }
  return fd;
}

int FileStore::openRegular(const std::string& name, const char* operation) {
  const int fd = openExisting(name, O_RDONLY, operation);
  if (fd < 0) raiseFileError(-fd, operation, name);
  return fd;
}

void FileStore::adopt(int fd, const std::string& name) {
  file_ = std::make_unique<TextFile>(fd, name);
}

std::int32_t FileStore::probeLength(const std::string& name) {
  closeFile();
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = openExisting(name, O_RDWR, "probeLength");
    if (fd < 0 && refusesWriting(-fd)) fd = openExisting(name, O_RDONLY, "probeLength");
    if (fd >= 0) {
      adopt(fd, name);
      return static_cast<std::int32_t>(std::min(file_->openedLength(), kMax));
    }
    if (fd != -ENOENT) raiseFileError(-fd, "probeLength", name);
    // Missing: created empty in the directory itself, never through a link.
    fd = ::openat(directoryFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags,
                  0666);
    if (fd >= 0) {
      adopt(fd, name);
      return 0;
    }
    if (errno != EEXIST) raiseFileError(errno, "probeLength", name);
    // The name exists after all: a link to nothing is a missing text, anything else was made
    // meanwhile and is looked at once more.
    struct stat link {};
    if (::fstatat(directoryFd_, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode)) {
      return 0;
    }
  }
  raisePlatformError(ErrorCode::PathFileAccessError, "probeLength", name);
}

void FileStore::openLines(const std::string& name) {
  closeFile();
  adopt(openRegular(name, "openLines"), name);
  lines_ = std::make_unique<LineScanner>(*file_);
}

std::unique_ptr<TextFile> FileStore::openText(const std::string& name) {
  return std::make_unique<TextFile>(openRegular(name, "openLines"), name);
}

void FileStore::closeFile() noexcept {
  lines_.reset();
  file_.reset();
}

bool FileStore::atEnd() {
  return lines_ == nullptr || lines_->atEnd();
}

std::string FileStore::readLine() {
  if (lines_ == nullptr) return {};
  try {
    std::string line;
    lines_->readPiece(&line, std::numeric_limits<std::size_t>::max());
    return line;
  } catch (const std::bad_alloc&) {
    // The line in the making is gone by now, so the report has room to be made.
    raisePlatformError(ErrorCode::OutOfMemory, "readLine", file_->subject());
  }
}

}  // namespace brugnafo
