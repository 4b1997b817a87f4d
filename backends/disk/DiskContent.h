// What kind of disk a file holds, told by its bytes, and which folder of it holds the magazine.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskFiles.h"

namespace brugnafo {

// A raw FAT image, an image in one of the imaging formats (decoded to sectors first), an archive.
enum class DiskKind { FatImage, Teledisk, ImageDisk, CopyQm, Archive, Unknown };

// The kind of the disk whose whole content is `bytes`: a FAT12/16 image (a boot sector with a
// sound BPB, or the size and media byte of a disk from before the BPB), a Teledisk, ImageDisk
// or CopyQM image (their signatures "TD" or "td" with a sound header CRC, "IMD ", "CQ\x14"),
// an archive (the signature of a format the archive reader takes), or neither. The name is
// never looked at.
DiskKind diskKindOf(std::string_view bytes);
// The same for a disk of `size` bytes of which `head` holds the first (kHeadBytes are enough).
DiskKind diskKindOf(std::string_view head, std::uint64_t size);
inline constexpr std::size_t kHeadBytes = 64 * 1024;

// The largest disk read into memory, and the most its files may unpack to.
inline constexpr std::uint64_t kLargestDisk = kDiskBounds.fileBytes;

// A file of an image or archive with its folders, separated by '/'.
struct DiskEntry {
  std::string path;
  std::string bytes;
};

// The files of the folder that holds the magazine: the top folder's, or, while every file lies
// in one and the same sub-folder, that sub-folder's. Files in deeper folders are left out, and
// so is a file spelt exactly as one before it in `entries` (the disk's own order).
DiskFiles magazineFolder(std::vector<DiskEntry> entries);

}  // namespace brugnafo
