// Opening the disk named on the command line: a folder in place, an image or archive in memory.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/native/HostDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskRefusal.h"
#include "backends/disk/FatImage.h"
#include "backends/disk/FolderDisk.h"
#include "backends/disk/MemoryDisk.h"
#include "backends/disk/native/ArchiveFiles.h"

namespace brugnafo {
namespace {

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

[[noreturn]] void refuseOpening(const char* what, const std::string& path, int error) {
  throw DiskRefusal(std::string("cannot open the ") + what + " " + quoted(path) + ": " +
                    std::strerror(error));
}

// The whole regular file at `path`, at most kLargestDisk bytes of it. Opened without following
// into a device or a pipe: its type is checked on the open descriptor before anything is read.
std::string readWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) refuseOpening("disk", path, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) refuseOpening("disk", path, errno);
  if (!S_ISREG(info.st_mode)) {
    throw DiskRefusal(quoted(path) + " is neither a folder, a floppy image nor an archive");
  }
  if (static_cast<std::uint64_t>(info.st_size) > kLargestDisk) {
    throw DiskRefusal(quoted(path) + " is too large for a disk: over " +
                      std::to_string(kLargestDisk >> 20) + " MiB");
  }
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      throw DiskRefusal("cannot read the disk " + quoted(path) + ": " + std::strerror(errno));
    if (got == 0) break;  // shrank meanwhile: what is there is the disk
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace

std::unique_ptr<Disk> openHostDisk(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) refuseOpening("disk", path, errno);
  if (S_ISDIR(info.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) refuseOpening("folder", path, errno);
    ::close(fd);
    return folderDisk(path);
  }
  const std::string bytes = readWhole(path);
  switch (diskKindOf(bytes)) {
    case DiskKind::FatImage:
      try {
        return memoryDisk(readFatImage(bytes));
      } catch (const DiskRefusal& refusal) {
        throw DiskRefusal("cannot read the floppy image " + quoted(path) + ": " + refusal.what());
      }
    case DiskKind::Archive:
      try {
        return memoryDisk(readArchive(bytes));
      } catch (const DiskRefusal& refusal) {
        throw DiskRefusal("cannot read the archive " + quoted(path) + ": " + refusal.what());
      }
    case DiskKind::Unknown:
      break;
  }
  throw DiskRefusal(quoted(path) + " is neither a folder, a floppy image nor an archive");
}

}  // namespace brugnafo
