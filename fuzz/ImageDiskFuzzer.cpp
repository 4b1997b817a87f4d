// Fuzzes the ImageDisk decoder and the FAT reader over the sectors it gives.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/ImagingFormats.h"
#include "fuzz/ImagingFormatCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return brugnafo::fuzzing::checkImagingFormat(data, size, brugnafo::decodeImageDisk);
}
