// A folder on the host as the reader's disk, opened afresh for each look (POSIX).
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/FolderDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "backends/disk/DiskBudget.h"
#include "platform/FileErrors.h"
#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

constexpr int kOpenFlags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

bool refusesWriting(int error) {
  return error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY;
}

// Closes a descriptor when it goes out of scope, also when reading throws.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The folder, open for one look: names inside it are looked up through this descriptor, so a
// look never strays into another folder half-way. Closed at once, so that between looks, and so
// while a screen waits for a key, nothing holds the disk and it can be unmounted.
class OpenFolder {
 public:
  explicit OpenFolder(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), error_(errno) {}
  ~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  bool isOpen() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Raises the error of an opening that failed: a folder that is gone is "Path not found".
  void raiseIfClosed(const char* operation, const std::string& path) const {
    if (fd_ < 0) raiseFileError(error_ == ENOENT ? ENOTDIR : error_, operation, path);
  }

 private:
  int fd_;
  int error_;
};

class FolderDisk final : public Disk {
 public:
  explicit FolderDisk(const std::string& path) : path_(path) {
    OpenFolder(path_).raiseIfClosed("FileStore", path_);
  }
  ~FolderDisk() override { release(); }

  std::vector<std::string> names() override {
    std::vector<std::string> found;
    const OpenFolder folderFd(path_);
    if (!folderFd.isOpen()) return found;
    const int fd = ::openat(folderFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return found;
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
      ::close(fd);
      return found;
    }
    try {
      // Counted when the disk was opened; a folder that grew past the bound meanwhile is
      // listed up to it, and what lies beyond is found by its exact spelling only.
      while (const dirent* entry = ::readdir(folder)) {
        if (found.size() >= kDiskBounds.entries) break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
          found.emplace_back(entry->d_name);
        }
      }
    } catch (...) {
      ::closedir(folder);
      throw;
    }
    ::closedir(folder);
    return found;
  }

  bool has(const std::string& name) override {
    const OpenFolder folder(path_);
    struct stat entry {};
    return folder.isOpen() &&
           ::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  }

  std::uint64_t probe(const std::string& name) override {
    release();
    const OpenFolder folder(path_);
    folder.raiseIfClosed("probeLength", name);
    const int at = folder.get();
    for (int attempt = 0; attempt < 2; ++attempt) {
      int fd = openExisting(at, name, O_RDWR, "probeLength");
      if (fd < 0 && refusesWriting(-fd)) {
        fd = openExisting(at, name, O_RDONLY, "probeLength");
      }
      if (fd >= 0) return hold(fd);
      if (fd != -ENOENT) raiseFileError(-fd, "probeLength", name);
      // Missing: created empty in the folder itself, never through a link.
      fd = ::openat(at, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, 0666);
      if (fd >= 0) return hold(fd);
      if (errno != EEXIST) raiseFileError(errno, "probeLength", name);
      // The name exists after all: a link to nothing is a missing text, anything else was made
      // meanwhile and is looked at once more.
      struct stat link {};
      if (::fstatat(at, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
        return 0;
      }
    }
    raisePlatformError(ErrorCode::PathFileAccessError, "probeLength", name);
  }

  void release() noexcept override {
    if (heldFd_ >= 0) ::close(heldFd_);
    heldFd_ = -1;
  }

  std::string readFile(const std::string& name, const char* operation,
                       std::uint64_t most) override {
    int opened = -1;
    {
      const OpenFolder folder(path_);
      folder.raiseIfClosed(operation, name);
      opened = openExisting(folder.get(), name, O_RDONLY, operation);
    }
    if (opened < 0) raiseFileError(-opened, operation, name);
    const Descriptor fd(opened);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) raiseFileError(errno, operation, name);
    if (static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)) > most) throw std::bad_alloc();
    // Sized for the length it has now, with one byte more to find the end by; a file that
    // grows meanwhile is read on to its end.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 1);
    std::size_t got = 0;
    for (;;) {
      if (got == bytes.size()) {
        if (got > most) throw std::bad_alloc();
        bytes.resize(bytes.size() * 2);
      }
      const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        raiseFileError(errno, "readLine", name);
      }
    }
    if (got > most) throw std::bad_alloc();
    bytes.resize(got);
    return bytes;
  }

 private:
  // Opens `name` when it names a regular file, following links. The type is looked at before
  // the open, so a device, a pipe or a folder is never opened, and checked again on the open
  // file in case the name was changed in between. -errno when the name is missing or the open
  // is refused.
  static int openExisting(int folder, const std::string& name, int access, const char* operation) {
    struct stat named {};
    if (::fstatat(folder, name.c_str(), &named, 0) != 0) return -errno;
    if (!S_ISREG(named.st_mode))
      raisePlatformError(ErrorCode::PathFileAccessError, operation, name);
    const int fd = ::openat(folder, name.c_str(), access | kOpenFlags);
    if (fd < 0) return -errno;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
      ::close(fd);
      raisePlatformError(ErrorCode::PathFileAccessError, operation, name);
    }
    return fd;
  }

  std::uint64_t hold(int fd) {
    heldFd_ = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
  }

  std::string path_;
  int heldFd_ = -1;
};

}  // namespace

std::unique_ptr<Disk> folderDisk(const std::string& path) {
  return std::make_unique<FolderDisk>(path);
}

}  // namespace brugnafo
