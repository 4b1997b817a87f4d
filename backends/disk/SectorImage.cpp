// Laying an imaging format's sectors out as a raw image, and refusing a read of one it lacks.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/SectorImage.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "backends/disk/DiskRefusal.h"

namespace brugnafo {

void claimUnpacked(DiskBudget& budget, std::uint64_t bytes) {
  if (bytes > budget.bytesLeft()) {
    throw DiskRefusal("it unpacks to more than " + std::to_string(budget.bounds().fileBytes >> 20) +
                      " MiB, more than any disk holds");
  }
  budget.claimBytes(bytes);
}

SectorImage SectorImage::fromSectors(std::vector<Sector> sectors, DiskBudget& budget) {
  if (sectors.empty()) throw DiskRefusal("it holds no sectors");
  // The boot sector's track tells the sector size: the first sector of the lowest track.
  const auto first = std::min_element(sectors.begin(), sectors.end(), [](auto& a, auto& b) {
    return std::tie(a.cylinder, a.head, a.number) < std::tie(b.cylinder, b.head, b.number);
  });
  SectorImage image;
  image.sectorSize_ = first->size;
  unsigned lowest = 255, highest = 0, cylinders = 0, heads = 0;
  for (const Sector& s : sectors) {
    cylinders = std::max(cylinders, s.cylinder + 1);
    heads = std::max(heads, s.head + 1);
    if (s.size != image.sectorSize_) continue;
    lowest = std::min(lowest, s.number);
    highest = std::max(highest, s.number);
  }
  image.heads_ = heads;
  image.firstNumber_ = lowest;
  image.sectorsPerTrack_ = highest - lowest + 1;
  const std::size_t slots = std::size_t{cylinders} * heads * image.sectorsPerTrack_;
  claimUnpacked(budget, std::uint64_t{slots} * image.sectorSize_);
  image.bytes_.assign(slots * image.sectorSize_, '\0');
  image.held_.assign(slots, Sector::Held::NotCopied);
  for (Sector& s : sectors) {
    if (s.size != image.sectorSize_ || s.number < lowest) continue;
    const std::size_t slot =
        (std::size_t{s.cylinder} * heads + s.head) * image.sectorsPerTrack_ + s.number - lowest;
    Sector::Held& held = image.held_[slot];
    if (held == Sector::Held::Data) continue;  // the first readable copy stands
    if (held == Sector::Held::Unreadable && s.held == Sector::Held::NotCopied) continue;
    held = s.held;
    if (s.held == Sector::Held::Data) {
      image.bytes_.replace(slot * image.sectorSize_, image.sectorSize_, s.bytes);
    }
  }
  return image;
}

SectorImage::SectorImage(unsigned cylinders, unsigned heads, unsigned sectorsPerTrack,
                         std::uint32_t sectorSize, std::string known)
    : heads_(heads),
      sectorsPerTrack_(sectorsPerTrack),
      sectorSize_(sectorSize),
      bytes_(std::move(known)) {
  const std::size_t slots = std::size_t{cylinders} * heads * sectorsPerTrack;
  held_.assign(slots, Sector::Held::NotCopied);
  std::fill_n(held_.begin(), std::min(slots, bytes_.size() / sectorSize), Sector::Held::Data);
  bytes_.resize(slots * sectorSize, '\0');
}

bool SectorImage::complete() const {
  return std::all_of(held_.begin(), held_.end(),
                     [](Sector::Held h) { return h == Sector::Held::Data; });
}

void SectorImage::read(std::uint64_t offset, std::uint64_t length, std::string& out) {
  if (offset > bytes_.size() || length > bytes_.size() - offset) {
    throw DiskRefusal("the image is cut short");
  }
  if (length == 0) return;
  for (std::uint64_t slot = offset / sectorSize_; slot <= (offset + length - 1) / sectorSize_;
       ++slot) {
    if (held_[slot] != Sector::Held::Data) refuseSlot(slot);
  }
  out.append(bytes_, offset, length);
}

void SectorImage::refuseSlot(std::size_t slot) const {
  const std::size_t track = slot / sectorsPerTrack_;
  const std::string where = "sector " + std::to_string(firstNumber_ + slot % sectorsPerTrack_) +
                            " of cylinder " + std::to_string(track / heads_) + ", head " +
                            std::to_string(track % heads_);
  if (held_[slot] == Sector::Held::Unreadable) {
    throw DiskRefusal(where + " is marked unreadable on the image");
  }
  throw DiskRefusal(where + " is not on the image");
}

}  // namespace brugnafo
