// Archives read into memory through libarchive: zip, 7z, lha, rar, cab, iso9660, compressed tar.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskFiles.h"

namespace brugnafo {

// Every entry, its path and its bytes (the holes of a sparse entry included) are counted against
// the disk's bounds (DiskBudget) as they are read, and so is the ratio of an archive bomb
// (kRatioFloor, kMostUnpackedPerPacked in DiskBudget.h).
//
// The disk an archive holds (a zip through our own reader, ZipFiles.h, as in the browser): the
// one floppy image among its files when there is exactly one, read as that image, else the
// folder that holds the magazine (see magazineFolder), the images left out; of two entries spelt
// alike, the first. Throws DiskRefusal for a damaged or cut archive, an encrypted entry (named),
// an entry whose path is absolute, climbs out with ".." or holds control bytes, an archive past
// the bounds, and a damaged image when it is the one image.
DiskFiles readArchive(std::string_view archive);

}  // namespace brugnafo
