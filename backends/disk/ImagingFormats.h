// The decoders of the imaging formats that preservation archives keep floppies in: each turns a
// whole file into the sectors of its disk, never writing the file, or refuses it. The sectors
// may point into the file, which must outlive them.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#include "backends/disk/SectorImage.h"

namespace brugnafo {

// A Teledisk file (.TD0): "TD", or "td" where the records after the header are packed.
SectorImage decodeTeledisk(std::string_view file, DiskBudget& budget);
// An ImageDisk file (.IMD): its text header and comment, then a record a track.
SectorImage decodeImageDisk(std::string_view file, DiskBudget& budget);
// A CopyQM file (.CQM): its header with the disk's geometry, then run-length coded sectors.
SectorImage decodeCopyQm(std::string_view file, DiskBudget& budget);

// The CRC of Teledisk's records: polynomial 0xA097, from 0, high bit first.
std::uint16_t telediskCrc(std::string_view bytes, std::uint16_t crc = 0);

}  // namespace brugnafo
