// Fuzzes the telling of a disk's kind and the reading that follows it: whatever the bytes, the
// kind is one answer, the same each time, and the disk is either refused with a DiskRefusal or
// read into bare names without control bytes, within the disk's bounds.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskRefusal.h"
#include "backends/disk/FloppyImage.h"
#include "backends/disk/native/ArchiveFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const brugnafo::DiskKind kind = brugnafo::diskKindOf(bytes);
  if (brugnafo::diskKindOf(bytes) != kind) std::abort();
  brugnafo::DiskFiles files;
  try {
    switch (kind) {
      case brugnafo::DiskKind::FatImage:
      case brugnafo::DiskKind::Teledisk:
      case brugnafo::DiskKind::ImageDisk:
      case brugnafo::DiskKind::CopyQm:
        files = brugnafo::readFloppyImage(bytes);
        break;
      case brugnafo::DiskKind::Archive:
        files = brugnafo::readArchive(bytes);
        break;
      case brugnafo::DiskKind::Unknown:
        return 0;
    }
  } catch (const brugnafo::DiskRefusal&) {
    return 0;
  }
  std::uint64_t total = 0;
  if (files.size() > brugnafo::kDiskBounds.entries) std::abort();
  for (const brugnafo::DiskFile& f : files) {
    if (f.name.empty() || f.name.find('/') != std::string::npos) std::abort();
    for (const char c : f.name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
    total += f.bytes.size();
  }
  if (total > brugnafo::kLargestDisk) std::abort();
  return 0;
}
