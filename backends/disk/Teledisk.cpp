// The Teledisk decoder: header, optional comment, then track records of sector records, each
// sector's bytes as they are, a repeated pair of bytes or runs, all checked by their CRCs (a
// sector's when it is first read, where the records are not packed).
// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/disk/DiskRefusal.h"
#include "backends/disk/ImagingFormats.h"
#include "backends/disk/TelediskLzhuf.h"

namespace brugnafo {
namespace {

unsigned byteAt(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]);
}
unsigned le16(std::string_view s, std::size_t at) {
  return byteAt(s, at) | byteAt(s, at + 1) << 8;
}

[[noreturn]] void cutShort() {
  throw DiskRefusal("the image is cut short");
}

// The records after the header, as they are or unpacked; every byte unpacked counts.
class Records {
 public:
  Records(std::string_view after, bool packed, DiskBudget& budget)
      : after_(after), budget_(budget) {
    if (packed) lzhuf_.emplace(after);
  }
  // The next `length` bytes, until the next call.
  std::string_view take(std::size_t length) {
    if (lzhuf_) {
      claimUnpacked(budget_, length);
      unpacked_.clear();
      if (!lzhuf_->unpack(length, unpacked_)) cutShort();
      return unpacked_;
    }
    if (after_.size() - at_ < length) cutShort();
    const std::string_view piece = after_.substr(at_, length);
    at_ += length;
    return piece;
  }

 private:
  std::string_view after_;
  std::size_t at_ = 0;
  std::optional<TelediskLzhuf> lzhuf_;
  std::string unpacked_;
  DiskBudget& budget_;
};

std::string sectorName(unsigned number, unsigned cylinder, unsigned head) {
  return "sector " + std::to_string(number) + " of cylinder " + std::to_string(cylinder) +
         ", head " + std::to_string(head);
}

// Appends `times` copies of `pattern` to `out`, doubling what is copied at each step.
void repeat(std::string& out, std::string_view pattern, std::uint64_t times) {
  const std::size_t start = out.size();
  const std::size_t total = pattern.size() * times;
  out.resize(start + total);
  char* const to = out.data() + start;
  std::size_t done = std::min(pattern.size(), total);
  std::memcpy(to, pattern.data(), done);
  while (done < total) {
    const std::size_t more = std::min(done, total - done);
    std::memcpy(to + done, to, more);
    done += more;
  }
}

// Appends a sector's bytes from its data block to `out`: `encoding` 0 as they are, 1 a pair of
// bytes repeated, 2 runs of literal bytes or repeated patterns. Past `size` bytes the block is
// refused.
template <typename Name>
void appendSectorBytes(std::string& out, unsigned encoding, std::string_view block,
                       std::uint32_t size, const Name& where) {
  const auto damaged = [&] { return DiskRefusal("the data of " + where() + " is damaged"); };
  const std::size_t start = out.size();
  if (encoding == 0) {
    if (block.size() != size) throw damaged();
    out.append(block);
  } else if (encoding == 1) {
    if (block.size() != 4) throw damaged();
    const std::uint64_t count = le16(block, 0);
    if (count * 2 != size) throw damaged();
    repeat(out, block.substr(2, 2), count);
  } else if (encoding == 2) {
    for (std::size_t at = 0; at < block.size();) {
      if (block.size() - at < 2) throw damaged();
      const unsigned kind = byteAt(block, at), count = byteAt(block, at + 1);
      at += 2;
      // A literal run of `count` bytes, or a pattern of 2 to the `kind` bytes `count` times.
      if (kind > kLargestSizeCode + 7) throw damaged();
      const std::size_t piece = kind == 0 ? count : std::size_t{1} << kind;
      const std::uint64_t grows = kind == 0 ? count : std::uint64_t{piece} * count;
      if (block.size() - at < piece || grows > size - (out.size() - start)) throw damaged();
      if (kind == 0) {
        out.append(block.substr(at, piece));
      } else {
        repeat(out, block.substr(at, piece), count);
      }
      at += piece;
    }
  } else {
    throw DiskRefusal("the data of " + where() + " has an unknown encoding " +
                      std::to_string(encoding));
  }
  if (out.size() - start != size) throw damaged();
}

// Appends a stored sector's bytes to `out`, unpacked from its block and checked by the low
// byte of their CRC.
void unpackSector(const Sector& s, std::string& out) {
  const auto where = [&] { return sectorName(s.number, s.cylinder, s.head); };
  const std::size_t start = out.size();
  appendSectorBytes(out, byteAt(s.stored, 0), s.stored.substr(1), s.size, where);
  if ((telediskCrc(std::string_view(out).substr(start)) & 0xFF) != s.check) {
    throw DiskRefusal("the CRC of " + where() + " is wrong");
  }
}

}  // namespace

std::uint16_t telediskCrc(std::string_view bytes, std::uint16_t crc) {
  // steps[0][x]: the CRC's step for a high byte x, eight bits at a time; steps[k][x]: that step
  // followed by k more for bytes of zeros. Eight bytes then take eight lookups that do not wait
  // on each other: each byte's part depends only on how many bytes follow it.
  static constexpr auto kSteps = [] {
    std::array<std::array<std::uint16_t, 256>, 8> steps{};
    for (unsigned high = 0; high < 256; ++high) {
      unsigned value = high << 8;
      for (int n = 0; n < 8; ++n)
        value = (value & 0x8000) != 0 ? (value << 1) ^ 0xA097 : value << 1;
      steps[0][high] = static_cast<std::uint16_t>(value);
    }
    for (std::size_t k = 1; k < 8; ++k) {
      for (unsigned high = 0; high < 256; ++high) {
        const unsigned before = steps[k - 1][high];
        steps[k][high] = static_cast<std::uint16_t>(((before & 0xFF) << 8) ^ steps[0][before >> 8]);
      }
    }
    return steps;
  }();
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    crc = kSteps[7][(crc >> 8) ^ byte(at)] ^ kSteps[6][(crc & 0xFF) ^ byte(at + 1)] ^
          kSteps[5][byte(at + 2)] ^ kSteps[4][byte(at + 3)] ^ kSteps[3][byte(at + 4)] ^
          kSteps[2][byte(at + 5)] ^ kSteps[1][byte(at + 6)] ^ kSteps[0][byte(at + 7)];
  }
  for (; at < bytes.size(); ++at) {
    crc = static_cast<std::uint16_t>(crc << 8) ^ kSteps[0][((crc >> 8) ^ byte(at)) & 0xFF];
  }
  return crc;
}

SectorImage decodeTeledisk(std::string_view file, DiskBudget& budget) {
  if (file.size() < 12) cutShort();
  const std::string_view header = file.substr(0, 12);
  if (telediskCrc(header.substr(0, 10)) != le16(header, 10)) {
    throw DiskRefusal("the CRC of its header is wrong");
  }
  const bool packed = header[0] == 't';
  if (packed && byteAt(header, 4) < 20) {
    throw DiskRefusal(
        "it is packed with the compression of Teledisk before 2.0, which is not read");
  }
  Records records(file.substr(12), packed, budget);
  if ((byteAt(header, 7) & 0x80) != 0) {
    // The comment: its CRC covers its length, its date and its text.
    const std::string head(records.take(10));
    const std::string_view text = records.take(le16(head, 2));
    if (telediskCrc(text, telediskCrc(std::string_view(head).substr(2))) != le16(head, 0)) {
      throw DiskRefusal("the CRC of its comment is wrong");
    }
  }
  std::vector<Sector> sectors;
  sectors.reserve(kMostSectorRecords);  // address space only: pages are taken as they are used
  SectorBytes last;                     // the bytes of the sector before, with their CRC
  std::string lastBlock;                // and its data block as stored
  std::uint16_t lastCrc = 0;
  for (;;) {
    const unsigned count = byteAt(records.take(1), 0);
    if (count == 0xFF) break;  // the end of the disk
    const std::string_view rest = records.take(3);
    const unsigned cylinder = byteAt(rest, 0), head = byteAt(rest, 1) & 0x7F;
    const char record[3] = {static_cast<char>(count), rest[0], rest[1]};
    if ((telediskCrc(std::string_view(record, 3)) & 0xFF) != byteAt(rest, 2)) {
      throw DiskRefusal("the CRC of the track record of cylinder " + std::to_string(cylinder) +
                        ", head " + std::to_string(head) + " is wrong");
    }
    if (cylinder >= kMostCylinders || head >= kMostHeads) {
      throw DiskRefusal("a track record lies past the end of any floppy: cylinder " +
                        std::to_string(cylinder) + ", head " + std::to_string(head));
    }
    for (unsigned n = 0; n < count; ++n) {
      const std::string_view id = records.take(6);
      Sector sector;
      sector.cylinder = cylinder, sector.head = head, sector.number = byteAt(id, 2);
      const unsigned sizeCode = byteAt(id, 3), flags = byteAt(id, 4), crc = byteAt(id, 5);
      const auto where = [&] { return sectorName(sector.number, cylinder, head); };
      if (sizeCode > kLargestSizeCode) {
        throw DiskRefusal("the size code of " + where() +
                          " is past 6: " + std::to_string(sizeCode));
      }
      sector.size = 128u << sizeCode;
      if ((flags & 0x30) != 0) {
        // Left out as unused by DOS (0x10), or found with no data on the disk (0x20).
        sector.held = (flags & 0x10) != 0 ? Sector::Held::NotCopied : Sector::Held::Unreadable;
      } else {
        const unsigned length = le16(records.take(2), 0);
        if (length == 0) throw DiskRefusal("the data of " + where() + " is damaged");
        const std::string_view block = records.take(length);
        if ((flags & 0x02) != 0) {
          sector.held = Sector::Held::Unreadable;  // its data was read with a CRC error
        } else if (!packed) {
          // Left in the file as it is, unpacked and checked when a file first needs it.
          sector.held = Sector::Held::Stored, sector.stored = block, sector.check = crc;
        } else {
          // The unpacked records are gone with the next record: the sector is unpacked now.
          // Most of a floppy is sectors alike (blank ones): a sector stored as the one before
          // was, or unpacking to the same bytes, shares its bytes and its CRC; comparing costs
          // far less than unpacking and the CRC.
          if (!last || block != lastBlock || last->size() != sector.size) {
            std::string bytes;
            bytes.reserve(sector.size);
            appendSectorBytes(bytes, byteAt(block, 0), block.substr(1), sector.size, where);
            if (!last || *last != bytes) {
              lastCrc = telediskCrc(bytes);
              last = std::make_shared<const std::string>(std::move(bytes));
            }
            lastBlock.assign(block);
          }
          if ((lastCrc & 0xFF) != crc) throw DiskRefusal("the CRC of " + where() + " is wrong");
          sector.bytes = last;
        }
      }
      checkSectorRecords(sectors.size());
      sectors.push_back(std::move(sector));
    }
  }
  return SectorImage::fromSectors(std::move(sectors), budget, unpackSector);
}

}  // namespace brugnafo
