// Laying an imaging format's sectors out as a raw image, and refusing a read of one it lacks.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/SectorImage.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "backends/disk/DiskRefusal.h"

namespace brugnafo {

// Lays a decoder's loose sector records out as slots in cylinder, head, sector order and serves
// byte ranges from them. A slot's index alone tells its sector's place, so the geometry must be
// settled before slots are filled. The image is built from records or from a list of known
// sectors, and may then grow by missing cylinders that its boot sector counts. Stored sectors are
// unpacked through unpack_ whenever they are needed, and a failed check surfaces as DiskRefusal.
// scratch_ is shared by several methods and cleared before use, so calls on one image must not
// overlap.
void claimUnpacked(DiskBudget& budget, std::uint64_t bytes) {
  if (bytes > budget.bytesLeft()) {
    throw DiskRefusal("it unpacks to more than " + std::to_string(budget.bounds().fileBytes >> 20) +
                      " MiB, more than any disk holds");
  }
  budget.claimBytes(bytes);
}

void checkSectorRecords(std::size_t records) {
  // Asked before a record is added, so exactly kMostSectorRecords (100 x 2 x 256 = 51200) may be
  // held and the next is refused.
  if (records >= kMostSectorRecords) {
    throw DiskRefusal("it holds more than " + std::to_string(kMostSectorRecords) +
                      " sector records, more than any floppy has sectors");
  }
}

SectorImage SectorImage::fromSectors(std::vector<Sector> sectors, DiskBudget& budget,
                                     UnpackSector unpack) {
  // Past this point `first` can be dereferenced, and cylinders, heads and sectors per track all
  // come out at least 1.
  if (sectors.empty()) throw DiskRefusal("it holds no sectors");
  // The boot sector's track tells the sector size: the first sector of the lowest track.
  const auto first = std::min_element(sectors.begin(), sectors.end(), [](auto& a, auto& b) {
    // The number is the last key, so where the first track mixes sizes its lowest-numbered sector
    // decides.
    return std::tie(a.cylinder, a.head, a.number) < std::tie(b.cylinder, b.head, b.number);
  });
  SectorImage image;
  image.sectorSize_ = first->size;
  image.unpack_ = unpack;
  unsigned lowest = 255, highest = 0, cylinders = 0, heads = 0;
  for (const Sector& s : sectors) {
    // Counted before the size is looked at: a track holding only sectors of another size still
    // takes its place, as missing slots.
    cylinders = std::max(cylinders, s.cylinder + 1u);
    heads = std::max(heads, s.head + 1u);
    if (s.size != image.sectorSize_) continue;
    lowest = std::min(lowest, unsigned{s.number});
    highest = std::max(highest, unsigned{s.number});
  }
  image.heads_ = heads;
  image.firstNumber_ = lowest;
  // The span of numbers over the whole disk, not a count: 1 to 9 gives 9 slots a track, and a
  // number that a track lacks stays NotCopied.
  image.sectorsPerTrack_ = highest - lowest + 1;
  const std::size_t slots = std::size_t{cylinders} * heads * image.sectorsPerTrack_;
  claimUnpacked(budget, std::uint64_t{slots} * image.sectorSize_);
  image.slots_.resize(slots);
  for (Sector& s : sectors) {
    if (s.size != image.sectorSize_ || s.number < lowest) continue;
    // With 2 heads, 9 sectors a track and lowest number 1, cylinder 1, head 0, sector 3 lands in
    // slot (1 * 2 + 0) * 9 + 3 - 1 = 20.
    Slot& slot = image.slots_[(std::size_t{s.cylinder} * heads + s.head) * image.sectorsPerTrack_ +
                              s.number - lowest];
    if (slot.held == Sector::Held::Data || slot.held == Sector::Held::Stored) continue;
    // Unreadable says more than NotCopied and is kept, so that refuseSlot gives the true reason; a
    // later readable copy still replaces either.
    if (slot.held == Sector::Held::Unreadable && s.held == Sector::Held::NotCopied) continue;
    slot.held = s.held;
    slot.bytes = s.held == Sector::Held::Data ? std::move(s.bytes) : nullptr;
    if (s.held == Sector::Held::Stored) slot.stored = s.stored, slot.check = s.check;
  }
  return image;
}

SectorImage::SectorImage(unsigned cylinders, unsigned heads, unsigned sectorsPerTrack,
                         std::uint32_t sectorSize, std::vector<SectorBytes> known)
    : heads_(heads), sectorsPerTrack_(sectorsPerTrack), sectorSize_(sectorSize) {
  slots_.resize(std::size_t{cylinders} * heads * sectorsPerTrack);
  // Entries of `known` beyond the geometry are ignored, and slots beyond `known` keep their
  // default, NotCopied. No slot is Stored here, so unpack_ may stay null.
  for (std::size_t n = 0; n < slots_.size() && n < known.size(); ++n) {
    slots_[n].held = Sector::Held::Data, slots_[n].bytes = std::move(known[n]);
  }
}

void SectorImage::extendToBootSector(DiskBudget& budget) {
  // The fields read below reach byte 35. Having slots also means heads and sectors per track are
  // not 0, so the division by cylinderSlots holds.
  if (slots_.empty() || sectorSize_ < 64) return;
  if (slots_[0].held == Sector::Held::Stored) {
    scratch_.clear();
    unpackSlot(0, scratch_);
  } else if (slots_[0].held != Sector::Held::Data) {
    return;
  }
  const std::string& boot = slots_[0].held == Sector::Held::Stored ? scratch_ : *slots_[0].bytes;
  const auto byte = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(boot[at]));
  };
  // A sector size that disagrees with the image's means these bytes are no BPB to go by, and the
  // image stays as it is.
  if (byte(11) + (byte(12) << 8) != sectorSize_) return;
  std::uint32_t total = byte(19) + (byte(20) << 8);
  // A 16-bit total of 0 means that the count stands in the 32-bit field.
  if (total == 0) total = byte(32) + (byte(33) << 8) + (byte(34) << 16) + (byte(35) << 24);
  const std::size_t cylinderSlots = std::size_t{heads_} * sectorsPerTrack_;
  // Rounded up to whole cylinders: with 18 slots a cylinder, a total of 715 gives 40 cylinders,
  // 720 slots.
  const std::size_t wanted =
      (std::size_t{total} + cylinderSlots - 1) / cylinderSlots * cylinderSlots;
  // The image never shrinks, and a count past any floppy's cylinders is ignored rather than
  // refused.
  if (wanted <= slots_.size() || wanted / cylinderSlots > kMostCylinders) return;
  claimUnpacked(budget, std::uint64_t{wanted - slots_.size()} * sectorSize_);
  slots_.resize(wanted);
}

// Works the sector's place back from its index, the reverse of the layout in fromSectors: slot 20
// with 2 heads, 9 sectors a track and first number 1 is track 2, so cylinder 1, head 0, sector 3.
// It appends, so callers wanting the sector alone clear `out` first.
void SectorImage::unpackSlot(std::size_t slot, std::string& out) const {
  const Slot& s = slots_[slot];
  const std::size_t track = slot / sectorsPerTrack_;
  Sector sector;
  sector.cylinder = static_cast<std::uint8_t>(track / heads_);
  sector.head = static_cast<std::uint8_t>(track % heads_);
  sector.number = static_cast<std::uint8_t>(firstNumber_ + slot % sectorsPerTrack_);
  sector.held = Sector::Held::Stored, sector.check = s.check, sector.size = sectorSize_;
  sector.stored = s.stored;
  unpack_(sector, out);
}

void SectorImage::checkStored() {
  for (std::size_t n = 0; n < slots_.size(); ++n) {
    if (slots_[n].held != Sector::Held::Stored) continue;
    // Unpacked only for the check that comes with it; the bytes are dropped.
    scratch_.clear();
    unpackSlot(n, scratch_);
  }
}

bool SectorImage::complete() {
  // Comes first because a damaged Stored sector must throw, not count as present.
  checkStored();
  return std::all_of(slots_.begin(), slots_.end(), [](const Slot& s) {
    return s.held == Sector::Held::Data || s.held == Sector::Held::Stored;
  });
}

std::string SectorImage::rawBytes() {
  std::string raw;
  raw.reserve(size());
  for (std::size_t n = 0; n < slots_.size(); ++n) {
    if (slots_[n].held == Sector::Held::Data) {
      raw.append(*slots_[n].bytes);
    } else if (slots_[n].held == Sector::Held::Stored) {
      unpackSlot(n, raw);
    } else {
      // Zeros of full sector size keep the sectors after it at their offsets.
      raw.append(sectorSize_, '\0');
    }
  }
  return raw;
}

void SectorImage::read(std::uint64_t offset, std::uint64_t length, std::string& out) {
  // Compared by subtraction, as offset + length could wrap around.
  if (offset > size() || length > size() - offset) throw DiskRefusal("the image is cut short");
  // Without this, offset + length - 1 would wrap for an empty read at 0.
  if (length == 0) return;
  // With 512-byte sectors, 100 bytes from offset 500 touch slots 0 and 1: bytes 500 to 511 of the
  // first, then 599 % 512 + 1 = 88 bytes of the second.
  const std::uint64_t firstSlot = offset / sectorSize_,
                      lastSlot = (offset + length - 1) / sectorSize_;
  // The whole range is looked over first, so a missing sector refuses the read before anything is
  // unpacked or appended.
  for (std::uint64_t n = firstSlot; n <= lastSlot; ++n) {
    const Sector::Held held = slots_[n].held;
    if (held != Sector::Held::Data && held != Sector::Held::Stored) refuseSlot(n);
  }
  const std::size_t before = out.size();
  try {
    for (std::uint64_t n = firstSlot; n <= lastSlot; ++n) {
      const std::uint64_t from = n == firstSlot ? offset % sectorSize_ : 0;
      const std::uint64_t to =
          n == lastSlot ? (offset + length - 1) % sectorSize_ + 1 : sectorSize_;
      if (slots_[n].held == Sector::Held::Data) {
        out.append(*slots_[n].bytes, from, to - from);
      } else if (from == 0 && to == sectorSize_) {
        // A whole sector is unpacked straight into `out`; only a partial one takes the detour
        // through scratch_.
        unpackSlot(n, out);
      } else {
        scratch_.clear();
        unpackSlot(n, scratch_);
        out.append(scratch_, from, to - from);
      }
    }
  } catch (const DiskRefusal&) {
    out.resize(before);  // nothing of a refused read is given
    throw;
  }
}

void SectorImage::refuseSlot(std::size_t slot) const {
  const std::size_t track = slot / sectorsPerTrack_;
  const std::string where = "sector " + std::to_string(firstNumber_ + slot % sectorsPerTrack_) +
                            " of cylinder " + std::to_string(track / heads_) + ", head " +
                            std::to_string(track % heads_);
  if (slots_[slot].held == Sector::Held::Unreadable) {
    throw DiskRefusal(where + " is marked unreadable on the image");
  }
  // Also the answer for slots that extendToBootSector added.
  throw DiskRefusal(where + " is not on the image");
}

}  // namespace brugnafo
