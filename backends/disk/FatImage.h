// A read-only reader of FAT12 and FAT16 floppy and small disk images, held whole in memory.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string_view>
#include <vector>

#include "backends/disk/DiskContent.h"
#include "platform/DiskFiles.h"

namespace brugnafo {

// Whether `image` starts like a FAT12/16 image: a boot sector whose BPB makes sense, or the
// size and first FAT bytes of a 160, 180, 320 or 360 KB disk that has no BPB.
bool looksLikeFatImage(std::string_view image);

// Every file of the image with its folders (8.3 names, or the long name that a VFAT entry gives
// in UTF-8), after checking the whole
// image: the boot sector and BPB, the FAT chains (no loop, no cluster shared by two files or
// folders, none free, bad or past the end), the folders (none inside itself) and the names (no
// control bytes, no path separators). Where the first FAT is damaged and a second one differs,
// the second is tried. Throws DiskRefusal saying what is wrong.
std::vector<DiskEntry> readFatEntries(std::string_view image);

// The files of the folder that holds the magazine on the image (see magazineFolder).
DiskFiles readFatImage(std::string_view image);

}  // namespace brugnafo
