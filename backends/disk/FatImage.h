// A read-only reader of FAT12 and FAT16 floppy and small disk images, held whole in memory.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskFiles.h"

namespace brugnafo {

// Where the reader takes an image's bytes from: memory, or a file or an archive entry read as
// far as the reader needs, so that what no file uses (most of a floppy) is never read.
class ImageBytes {
 public:
  virtual ~ImageBytes() = default;
  // The image's size, as its file or archive entry gives it.
  virtual std::uint64_t size() const = 0;
  // Appends the `length` bytes at `offset` to `out`; throws DiskRefusal where the image turns
  // out shorter than its size or cannot be read.
  virtual void read(std::uint64_t offset, std::uint64_t length, std::string& out) = 0;
};

// Whether an image of `size` bytes whose first bytes are `head` (1 KiB of them is enough)
// starts like a FAT12/16 image: a boot sector whose BPB makes sense, or the size and first FAT
// bytes of a 160, 180, 320 or 360 KB disk that has no BPB.
bool looksLikeFatImage(std::string_view head, std::uint64_t size);

// Every file of the image with its folders (8.3 names, or the long name that a VFAT entry gives
// in UTF-8), after checking the whole
// image: the boot sector and BPB, the FAT chains (no loop, no cluster shared by two files or
// folders, none free, bad or past the end), the folders (none inside itself) and the names (no
// control bytes, no path separators, none of the characters no DOS name takes). Where the first
// FAT is damaged and a second one differs, the second is tried. Every entry and every file's
// bytes are claimed from `budget` before they are held (a budget of its own where none is
// given). Throws DiskRefusal saying what is wrong.
std::vector<DiskEntry> readFatEntries(ImageBytes& image, DiskBudget& budget);
std::vector<DiskEntry> readFatEntries(ImageBytes& image);
std::vector<DiskEntry> readFatEntries(std::string_view image);

// The files of the folder that holds the magazine on the image (see magazineFolder).
DiskFiles readFatImage(ImageBytes& image, DiskBudget& budget);
DiskFiles readFatImage(ImageBytes& image);
DiskFiles readFatImage(std::string_view image);

}  // namespace brugnafo
