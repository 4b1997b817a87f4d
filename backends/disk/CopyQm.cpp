// The CopyQM decoder: a 133-byte header whose bytes sum to zero, giving the geometry, a
// comment, then the sectors in order as runs: literal bytes, or one byte repeated.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backends/disk/DiskRefusal.h"
#include "backends/disk/ImagingFormats.h"

namespace brugnafo {
namespace {

constexpr std::size_t kHeaderBytes = 133;

unsigned byteAt(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]);
}
unsigned le16(std::string_view s, std::size_t at) {
  return byteAt(s, at) | byteAt(s, at + 1) << 8;
}

}  // namespace

SectorImage decodeCopyQm(std::string_view file, DiskBudget& budget) {
  if (file.size() < kHeaderBytes) throw DiskRefusal("the image is cut short");
  unsigned sum = 0;
  for (std::size_t at = 0; at < kHeaderBytes; ++at) sum += byteAt(file, at);
  if (sum % 256 != 0) throw DiskRefusal("the checksum of its header is wrong");
  const std::uint32_t sectorSize = le16(file, 0x03);
  const unsigned sectorsPerTrack = le16(file, 0x10), heads = le16(file, 0x12);
  // The tracks the copy holds (0x5A) and those the disk has (0x5B).
  const unsigned cylinders = std::max(byteAt(file, 0x5A), byteAt(file, 0x5B));
  if (sectorSize < 128 || sectorSize > kLargestSector || (sectorSize & (sectorSize - 1)) != 0) {
    throw DiskRefusal("its sector size is one no floppy has: " + std::to_string(sectorSize));
  }
  if (sectorsPerTrack == 0 || sectorsPerTrack > 255 || heads == 0 || heads > kMostHeads ||
      cylinders == 0 || cylinders > kMostCylinders) {
    throw DiskRefusal("its geometry is one no floppy has: " + std::to_string(cylinders) +
                      " cylinders, " + std::to_string(heads) + " heads, " +
                      std::to_string(sectorsPerTrack) + " sectors a track");
  }
  const std::uint64_t diskBytes = std::uint64_t{cylinders} * heads * sectorsPerTrack * sectorSize;
  claimUnpacked(budget, diskBytes);
  const std::size_t dataAt = kHeaderBytes + le16(file, 0x6F);
  if (dataAt > file.size()) throw DiskRefusal("the image is cut short: in its comment");
  // The sectors in order as the runs fill them; a sector like the one before shares its bytes,
  // so the blank rest of a floppy costs no memory.
  std::vector<SectorBytes> sectors;
  std::string sector;
  std::uint64_t unpacked = 0;
  const auto put = [&](std::string_view piece, char fill, std::size_t length) {
    while (length > 0) {
      const std::size_t part = std::min<std::size_t>(length, sectorSize - sector.size());
      if (piece.empty()) {
        sector.append(part, fill);
      } else {
        sector.append(piece.substr(0, part));
        piece.remove_prefix(part);
      }
      length -= part;
      if (sector.size() == sectorSize) {
        if (sectors.empty() || *sectors.back() != sector) {
          sectors.push_back(std::make_shared<const std::string>(sector));
        } else {
          sectors.push_back(sectors.back());
        }
        sector.clear();
      }
    }
  };
  for (std::size_t at = dataAt; at < file.size();) {
    if (file.size() - at < 2) throw DiskRefusal("the image is cut short: in a run");
    const auto run = static_cast<std::int16_t>(le16(file, at));
    at += 2;
    const std::size_t length = run < 0 ? std::size_t(-run) : std::size_t(run);
    if (length > diskBytes - unpacked) {
      throw DiskRefusal("it unpacks past the " + std::to_string(diskBytes) + " bytes of its disk");
    }
    const std::size_t stored = run < 0 ? 1 : length;
    if (length > 0 && file.size() - at < stored) {
      throw DiskRefusal("the image is cut short: in a run");
    }
    if (run < 0) {
      put({}, file[at], length);
    } else {
      put(file.substr(at, length), '\0', length);
    }
    unpacked += length;
    at += length > 0 ? stored : 0;
  }
  return SectorImage(cylinders, heads, sectorsPerTrack, sectorSize, std::move(sectors));
}

}  // namespace brugnafo
