// Fuzzes our zip reader and its inflater: any zip is either refused with a DiskRefusal or read
// into files within the disk's bounds whose paths are clean (no empty or ".." part, not
// absolute) and hold no control byte, and whose disk (image or magazine folder) holds bare
// names.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskRefusal.h"
#include "backends/disk/ZipFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view zip(reinterpret_cast<const char*>(data), size);
  std::vector<brugnafo::DiskEntry> entries;
  try {
    brugnafo::DiskBudget budget;
    entries = brugnafo::readZipEntries(zip, budget);
  } catch (const brugnafo::DiskRefusal&) {
    return 0;
  }
  std::uint64_t total = 0;
  for (const brugnafo::DiskEntry& e : entries) {
    total += e.bytes.size();
    if (e.path.empty() || e.path.front() == '/' || e.path.back() == '/' ||
        e.path.find("//") != std::string::npos || e.path == ".." || e.path.rfind("../", 0) == 0 ||
        e.path.find("/../") != std::string::npos) {
      std::abort();
    }
    for (const char c : e.path) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
  }
  if (total > brugnafo::kDiskBounds.fileBytes) std::abort();
  try {
    for (const brugnafo::DiskFile& f : brugnafo::readZip(zip)) {
      if (f.name.empty() || f.name.find('/') != std::string::npos) std::abort();
    }
  } catch (const brugnafo::DiskRefusal&) {
    // An image in it that the FAT reader refuses.
  }
  return 0;
}
