// The ImageDisk decoder: a text header and comment up to 0x1A, then per track its mode,
// position, sector numbers (and optional cylinder, head and size maps) and sector records.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/disk/DiskRefusal.h"
#include "backends/disk/ImagingFormats.h"

namespace brugnafo {
namespace {

unsigned byteAt(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]);
}

// Reads the file front to back, refusing it where a record runs past its end.
class Cursor {
 public:
  explicit Cursor(std::string_view file, std::size_t at) : file_(file), at_(at) {}
  bool atEnd() const { return at_ == file_.size(); }
  std::string_view take(std::size_t length) {
    if (file_.size() - at_ < length) {
      throw DiskRefusal("the image is cut short: a track record runs past its end");
    }
    const std::string_view piece = file_.substr(at_, length);
    at_ += length;
    return piece;
  }
  unsigned byte() { return byteAt(take(1), 0); }

 private:
  std::string_view file_;
  std::size_t at_;
};

}  // namespace

SectorImage decodeImageDisk(std::string_view file, DiskBudget& budget) {
  const std::size_t commentEnd = file.find('\x1A');
  if (commentEnd == std::string_view::npos) {
    throw DiskRefusal("the image is cut short: its comment never ends");
  }
  Cursor in(file, commentEnd + 1);
  std::vector<Sector> sectors;
  sectors.reserve(kMostSectorRecords);  // address space only: pages are taken as they are used
  std::map<std::pair<unsigned, std::uint32_t>, SectorBytes> filled;  // by byte and size
  while (!in.atEnd()) {
    const std::string_view track = in.take(5);
    const unsigned mode = byteAt(track, 0), cylinder = byteAt(track, 1);
    const unsigned headByte = byteAt(track, 2), head = headByte & 0x3F;
    const unsigned count = byteAt(track, 3), sizeCode = byteAt(track, 4);
    const std::string where =
        "cylinder " + std::to_string(cylinder) + ", head " + std::to_string(head);
    if (mode > 5) {
      throw DiskRefusal("the track record of " + where + " has an unknown mode " +
                        std::to_string(mode));
    }
    if (cylinder >= kMostCylinders || head >= kMostHeads) {
      throw DiskRefusal("a track record lies past the end of any floppy: " + where);
    }
    if (sizeCode > kLargestSizeCode && sizeCode != 0xFF) {
      throw DiskRefusal("the sector size code of " + where +
                        " is past 6: " + std::to_string(sizeCode));
    }
    const std::string_view numbers = in.take(count);
    if ((headByte & 0x80) != 0) in.take(count);  // the cylinder each sector's ID gives
    if ((headByte & 0x40) != 0) in.take(count);  // the head each sector's ID gives
    std::vector<std::uint32_t> sizes(count, 128u << (sizeCode & 7));
    if (sizeCode == 0xFF) {
      const std::string_view table = in.take(2 * std::size_t{count});
      for (unsigned n = 0; n < count; ++n) {
        sizes[n] = byteAt(table, 2 * n) | byteAt(table, 2 * n + 1) << 8;
        if (sizes[n] == 0 || sizes[n] > kLargestSector || (sizes[n] & (sizes[n] - 1)) != 0) {
          throw DiskRefusal("a sector of " + where +
                            " has a size no floppy has: " + std::to_string(sizes[n]));
        }
      }
    }
    for (unsigned n = 0; n < count; ++n) {
      Sector sector;
      sector.cylinder = cylinder, sector.head = head, sector.number = byteAt(numbers, n);
      sector.size = sizes[n];
      // 0: no data; 1 to 8: bytes as they are (odd) or one byte repeated (even), with a
      // deleted-data mark (3, 4, 7, 8) or a data error (5 to 8).
      const unsigned type = in.byte();
      if (type > 8) {
        throw DiskRefusal("a sector record of " + where + " has an unknown type " +
                          std::to_string(type));
      }
      if (type == 0) {
        sector.held = Sector::Held::NotCopied;
      } else {
        const bool repeated = type % 2 == 0;
        claimUnpacked(budget, sector.size);
        const std::string_view data = in.take(repeated ? 1 : sector.size);
        if (type >= 5) {
          sector.held = Sector::Held::Unreadable;
        } else if (repeated) {
          // Sectors of one byte repeated, most of a floppy, share their bytes.
          SectorBytes& alike = filled[{static_cast<unsigned char>(data[0]), sector.size}];
          if (!alike) alike = std::make_shared<const std::string>(sector.size, data[0]);
          sector.bytes = alike;
        } else {
          sector.bytes = std::make_shared<const std::string>(data);
        }
      }
      checkSectorRecords(sectors.size());
      sectors.push_back(std::move(sector));
    }
  }
  return SectorImage::fromSectors(std::move(sectors), budget);
}

}  // namespace brugnafo
