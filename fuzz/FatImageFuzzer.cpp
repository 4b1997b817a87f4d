// Fuzzes the FAT12/16 reader: any image is either refused with a DiskRefusal or read into files
// whose bytes, all told, fit in the image (no cluster is read twice), whose paths hold no
// control byte and no empty part, within the disk's bounds (entries, path length), and whose
// magazine folder holds bare names.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskRefusal.h"
#include "backends/disk/FatImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  std::vector<brugnafo::DiskEntry> entries;
  try {
    entries = brugnafo::readFatEntries(image);
  } catch (const brugnafo::DiskRefusal&) {
    return 0;
  }
  std::size_t total = 0;
  if (entries.size() > brugnafo::kDiskBounds.entries) std::abort();
  for (const brugnafo::DiskEntry& e : entries) {
    if (e.path.size() > brugnafo::kDiskBounds.longestPath) std::abort();
    total += e.bytes.size();
    if (e.path.empty() || e.path.front() == '/' || e.path.back() == '/' ||
        e.path.find("//") != std::string::npos) {
      std::abort();
    }
    for (const char c : e.path) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') std::abort();
    }
  }
  if (total > size) std::abort();
  for (const brugnafo::DiskFile& f : brugnafo::magazineFolder(std::move(entries))) {
    if (f.name.empty() || f.name.find('/') != std::string::npos) std::abort();
  }
  return 0;
}
