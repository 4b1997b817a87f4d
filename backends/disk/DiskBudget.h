// The one bound on what reading a disk makes the reader hold, whatever the disk's kind.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "backends/disk/DiskRefusal.h"

namespace brugnafo {

// What one disk may make the reader hold. A reader of any kind (folder, image, archive, the
// browser's own) counts against these as it reads, before it takes the memory, so a disk that
// lies about its sizes is refused at its first lie, never after.
struct DiskBounds {
  std::uint64_t fileBytes;    // bytes of files, holes of sparse files and their maps included
  std::uint64_t entries;      // entries of every kind: files, folders, links, devices
  std::uint64_t pathBytes;    // the bytes of every entry's path, all together
  std::uint64_t longestName;  // bytes of one name, a part of a path
  std::uint64_t longestPath;  // bytes of one path
  std::uint64_t depth;        // folders within folders, the top folder being 0
};

// A magazine's disk holds a few dozen files of some KB in one or two folders; these leave room
// for a whole collection on a hard disk's image while keeping a disk's cost under 256 MB.
inline constexpr DiskBounds kDiskBounds{
    std::uint64_t{64} << 20,  // fileBytes: 64 MiB
    16384,                    // entries
    std::uint64_t{4} << 20,   // pathBytes: 4 MiB
    1024,                     // longestName (a FAT long name is 255 UTF-16 units)
    4096,                     // longestPath
    32,                       // depth
};
static_assert(kDiskBounds.fileBytes + kDiskBounds.pathBytes + kDiskBounds.entries * 256 <=
                  std::uint64_t{128} << 20,
              "a disk's files, paths and entries come to at most half of 256 MB");

// An archive is unpacked, past kRatioFloor bytes, only while its files come to at most
// kMostUnpackedPerPacked times the archive's size: no magazine packs so well, a bomb does.
inline constexpr std::uint64_t kRatioFloor = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kMostUnpackedPerPacked = 100;

// What one disk has made the reader hold so far, against the bounds. Use one per disk read:
//
//   DiskBudget budget;
//   budget.claimEntry(path);       // each entry as its header is read, before its data
//   budget.claimBytes(n);          // each piece of file data (or hole) before it is stored
//
// Each claim throws DiskRefusal, saying which bound the disk passes ("it holds more than 16384
// entries"), when the claim would pass it; whoever reads the disk adds the disk's name.
class DiskBudget {
 public:
  explicit DiskBudget(const DiskBounds& bounds = kDiskBounds) : bounds_(bounds) {}

  const DiskBounds& bounds() const { return bounds_; }
  std::uint64_t fileBytes() const { return fileBytes_; }
  std::uint64_t entries() const { return entries_; }
  // How many more bytes of files may be claimed.
  std::uint64_t bytesLeft() const { return bounds_.fileBytes - fileBytes_; }

  // Counts `bytes` more bytes of files (data, or a hole that reads as zeros).
  void claimBytes(std::uint64_t bytes);
  // Counts one entry of any kind whose path, with its folders separated by '/', is `path`:
  // the entry, its path's bytes, the length of each of its names and its depth.
  void claimEntry(std::string_view path);

 private:
  DiskBounds bounds_;
  std::uint64_t fileBytes_ = 0;
  std::uint64_t entries_ = 0;
  std::uint64_t pathBytes_ = 0;
};

// Runs `read` (the reading of one disk) and turns an allocation that finds no memory into a
// refusal of the disk, so that no disk ends the reader with an abort.
template <typename Read>
auto refusingWhenMemoryRunsOut(Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    throw DiskRefusal("there is not enough memory to read it");
  }
}

}  // namespace brugnafo
