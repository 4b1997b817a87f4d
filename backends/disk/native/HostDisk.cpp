// Opening the disk named on the command line: a folder in place, an image or archive in memory.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/native/HostDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskRefusal.h"
#include "backends/disk/FatImage.h"
#include "backends/disk/FloppyImage.h"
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

// The regular file at `path`, opened without following into a device or a pipe: its type is
// checked on the open descriptor before anything is read.
class HostFile {
 public:
  explicit HostFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) refuseOpening("disk", path, errno);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) refuseOpening("disk", path, errno);
    if (!S_ISREG(info.st_mode)) {
      throw DiskRefusal(quoted(path) + " is neither a folder, a floppy image nor an archive");
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    if (size_ > kLargestDisk) {
      throw DiskRefusal(quoted(path) + " is too large for a disk: over " +
                        std::to_string(kLargestDisk >> 20) + " MiB");
    }
  }
  ~HostFile() { ::close(fd_); }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  std::uint64_t size() const { return size_; }

  // Appends the bytes from `offset` on to `out`, `length` of them or up to the file's end;
  // the number appended.
  std::uint64_t readAt(std::uint64_t offset, std::uint64_t length, std::string& out) const {
    const std::size_t start = out.size();
    out.resize(start + length);
    std::size_t have = 0;
    while (have < length) {
      const ssize_t got =
          ::pread(fd_, out.data() + start + have, length - have, static_cast<off_t>(offset + have));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        throw DiskRefusal("cannot read the disk " + quoted(path_) + ": " + std::strerror(errno));
      }
      if (got == 0) break;
      have += static_cast<std::size_t>(got);
    }
    out.resize(start + have);
    return have;
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// An image file read as far as the FAT reader asks, in blocks of kHeadBytes kept once read, so
// that a file's clusters cost one read a block and the unused rest of a floppy is never read.
class ImageFile final : public ImageBytes {
 public:
  ImageFile(const HostFile& file, std::string head) : file_(file) {
    blocks_.resize((file.size() + kHeadBytes - 1) / kHeadBytes);
    if (!blocks_.empty()) blocks_[0] = std::move(head);
  }
  std::uint64_t size() const override { return file_.size(); }
  void read(std::uint64_t offset, std::uint64_t length, std::string& out) override {
    while (length > 0) {
      const std::size_t index = static_cast<std::size_t>(offset / kHeadBytes);
      const std::string& block = blockAt(index);
      const std::uint64_t within = offset % kHeadBytes;
      if (within >= block.size()) {
        throw DiskRefusal("the image is cut short: it shrank while it was read");
      }
      const std::uint64_t piece = std::min<std::uint64_t>(length, block.size() - within);
      out.append(block, static_cast<std::size_t>(within), static_cast<std::size_t>(piece));
      offset += piece, length -= piece;
    }
  }

 private:
  const std::string& blockAt(std::size_t index) {
    if (index >= blocks_.size()) throw DiskRefusal("the image is cut short");
    std::string& block = blocks_[index];
    if (block.empty()) {
      const std::uint64_t start = std::uint64_t{index} * kHeadBytes;
      file_.readAt(start, std::min<std::uint64_t>(kHeadBytes, file_.size() - start), block);
    }
    return block;
  }

  const HostFile& file_;
  std::vector<std::string> blocks_;  // empty until read
};

// Counts the folder's entries against the disk's bounds, so that a folder of millions of
// names is refused before the reader lists it.
void countFolder(const std::string& path, int fd) {
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    refuseOpening("folder", path, errno);
  }
  DiskBudget budget;
  try {
    while (const dirent* entry = ::readdir(folder)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        budget.claimEntry(entry->d_name);
    }
  } catch (const DiskRefusal& refusal) {
    ::closedir(folder);
    throw DiskRefusal("cannot read the folder " + quoted(path) + ": " + refusal.what());
  }
  ::closedir(folder);
}

std::unique_ptr<Disk> openDisk(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) refuseOpening("disk", path, errno);
  if (S_ISDIR(info.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) refuseOpening("folder", path, errno);
    countFolder(path, fd);
    return folderDisk(path);
  }
  const HostFile file(path);
  std::string head;
  file.readAt(0, std::min<std::uint64_t>(file.size(), kHeadBytes), head);
  const DiskKind kind = diskKindOf(head, file.size());
  switch (kind) {
    case DiskKind::FatImage:
      try {
        ImageFile image(file, std::move(head));
        return memoryDisk(refusingWhenMemoryRunsOut([&] { return readFatImage(image); }));
      } catch (const DiskRefusal& refusal) {
        throw DiskRefusal("cannot read the floppy image " + quoted(path) + ": " + refusal.what());
      }
    case DiskKind::Teledisk:
    case DiskKind::ImageDisk:
    case DiskKind::CopyQm:
      try {
        return memoryDisk(refusingWhenMemoryRunsOut([&] {
          // Read whole, once: the rest after the head already read.
          std::string bytes = std::move(head);
          file.readAt(bytes.size(), file.size() - bytes.size(), bytes);
          DiskBudget budget;
          SectorImage sectors = decodeImagingFormat(kind, bytes, budget);
          return readFatImage(sectors, budget);
        }));
      } catch (const DiskRefusal& refusal) {
        throw DiskRefusal("cannot read the " + imageKindName(kind) + " " + quoted(path) + ": " +
                          refusal.what());
      }
    case DiskKind::Archive:
      try {
        return memoryDisk(refusingWhenMemoryRunsOut([&] {
          std::string bytes;
          file.readAt(0, file.size(), bytes);
          return readArchive(bytes);
        }));
      } catch (const DiskRefusal& refusal) {
        throw DiskRefusal("cannot read the archive " + quoted(path) + ": " + refusal.what());
      }
    case DiskKind::Unknown:
      break;
  }
  throw DiskRefusal(quoted(path) + " is neither a folder, a floppy image nor an archive");
}

}  // namespace

std::unique_ptr<Disk> openHostDisk(const std::string& path) {
  try {
    return openDisk(path);
  } catch (const std::bad_alloc&) {
    throw DiskRefusal("cannot read the disk " + quoted(path) +
                      ": there is not enough memory to read it");
  }
}

}  // namespace brugnafo
