// The properties every imaging-format decoder keeps, whatever the file: it refuses with a
// DiskRefusal or gives sectors within the bound whose reads give the laid-out bytes or refuse,
// and the FAT reader over them refuses or reads files no larger than the disk.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskRefusal.h"
#include "backends/disk/FatImage.h"
#include "backends/disk/SectorImage.h"

namespace brugnafo::fuzzing {

template <typename Decode>
int checkImagingFormat(const std::uint8_t* data, std::size_t size, Decode decode) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  DiskBudget budget;
  try {
    SectorImage sectors = decode(file, budget);
    sectors.extendToBootSector(budget);
    if (sectors.size() != sectors.rawBytes().size() || sectors.size() > kLargestDisk) std::abort();
    std::string whole;
    try {
      sectors.read(0, sectors.size(), whole);
      if (whole != sectors.rawBytes() || !sectors.complete()) std::abort();
    } catch (const DiskRefusal&) {
      if (sectors.complete()) std::abort();
    }
    std::uint64_t total = 0;
    for (const DiskEntry& e : readFatEntries(sectors)) total += e.bytes.size();
    if (total > sectors.size()) std::abort();
  } catch (const DiskRefusal&) {
  }
  return 0;
}

}  // namespace brugnafo::fuzzing
