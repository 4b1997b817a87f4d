// The sectors an imaging format's file holds (Teledisk, ImageDisk, CopyQM), laid out in
// cylinder, head, sector order as a raw image is, for the FAT reader to read.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backends/disk/DiskBudget.h"
#include "backends/disk/FatImage.h"

namespace brugnafo {

// What no floppy exceeds: a track record past these describes no disk and is refused.
inline constexpr unsigned kMostCylinders = 100;
inline constexpr unsigned kMostHeads = 2;
inline constexpr unsigned kLargestSizeCode = 6;  // sectors of 128 << code bytes
inline constexpr std::uint32_t kLargestSector = 128u << kLargestSizeCode;
// Sector records of any kind, copies and records without data too: a sector number is a byte.
inline constexpr std::size_t kMostSectorRecords = std::size_t{kMostCylinders} * kMostHeads * 256;

// Claims `bytes` that an imaging format's file unpacks to from `budget` before they are made,
// refusing the disk past its bound.
void claimUnpacked(DiskBudget& budget, std::uint64_t bytes);

// The bytes of one or more sectors, shared by the sectors alike (most of a floppy is blank).
using SectorBytes = std::shared_ptr<const std::string>;

// Refuses the disk when `records` sector records are already held, before one more is.
void checkSectorRecords(std::size_t records);

// One sector as the file gives it: its bytes, or its data block as the file stores it, to be
// unpacked and checked only when a read first needs it.
struct Sector {
  enum class Held : std::uint8_t { Data, Stored, Unreadable, NotCopied };
  std::uint8_t cylinder = 0, head = 0, number = 0;  // within the bounds above
  Held held = Held::Data;
  std::uint8_t check = 0;  // what the format checks `stored` by, when held is Stored
  std::uint32_t size = 0;
  SectorBytes bytes;        // `size` bytes when held is Data
  std::string_view stored;  // within the decoded file, when held is Stored
};

// Appends a Stored sector's `size` bytes to `out`, unpacked from its block and checked, or
// throws DiskRefusal naming the sector.
using UnpackSector = void (*)(const Sector& sector, std::string& out);

// A disk whose sectors may be missing or unreadable: reading one of those refuses the disk,
// saying which sector, so that a file that needs it never reads as zeros. Never written to.
// Each sector's bytes stay where the decoder put them or the file holds them: nothing is
// unpacked, checked or copied until read.
class SectorImage final : public ImageBytes {
 public:
  // The sectors laid out by the geometry they show: the size of the first track's sectors,
  // their lowest number, the most sectors a track holds, the heads and cylinders seen. Of two
  // copies of a sector the first readable one stands; sectors of another size are left out.
  // Stored sectors are unpacked by `unpack`, and their blocks point into the decoded file,
  // which must outlive the image.
  static SectorImage fromSectors(std::vector<Sector> sectors, DiskBudget& budget,
                                 UnpackSector unpack = nullptr);

  // A disk of `cylinders` x `heads` x `sectorsPerTrack` sectors of `sectorSize` bytes, of which
  // `known` gives the first ones in order (`sectorSize` bytes each); the rest are missing.
  SectorImage(unsigned cylinders, unsigned heads, unsigned sectorsPerTrack,
              std::uint32_t sectorSize, std::vector<SectorBytes> known);

  // Adds the cylinders that the boot sector's BPB counts beyond the last one the file has, as
  // missing: a copy that left out the unused end of a disk opens, and only a read of what it
  // left out refuses it.
  void extendToBootSector(DiskBudget& budget);

  std::uint64_t size() const override { return std::uint64_t{slots_.size()} * sectorSize_; }
  void read(std::uint64_t offset, std::uint64_t length, std::string& out) override;

  // The raw image, missing sectors as zeros, and whether none is missing; both unpack and
  // check every stored sector, refusing the disk where one is damaged.
  std::string rawBytes();
  bool complete();

 private:
  SectorImage() = default;
  [[noreturn]] void refuseSlot(std::size_t slot) const;
  // Appends a Stored slot's bytes to `out`, unpacked and checked; they are not kept, so
  // that reading a file costs no copy of its sectors beside its bytes.
  void unpackSlot(std::size_t slot, std::string& out) const;
  void checkStored();

  // A slot's bytes, or its block as stored, or why it has none.
  struct Slot {
    Sector::Held held = Sector::Held::NotCopied;
    std::uint8_t check = 0;
    SectorBytes bytes;
    std::string_view stored;
  };

  unsigned heads_ = 1, sectorsPerTrack_ = 1, firstNumber_ = 1;
  std::uint32_t sectorSize_ = 512;
  UnpackSector unpack_ = nullptr;
  std::vector<Slot> slots_;
  std::string scratch_;  // a Stored sector unpacked, when part of it is read  // in cylinder, head,
                         // sector order
};

}  // namespace brugnafo
