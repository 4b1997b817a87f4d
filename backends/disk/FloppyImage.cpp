// Choosing the decoder of a floppy image by its kind, and reading its files through it.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/FloppyImage.h"

#include "backends/disk/DiskRefusal.h"
#include "backends/disk/FatImage.h"
#include "backends/disk/ImagingFormats.h"

namespace brugnafo {

// Sorts a floppy image by its kind and turns it into files. Raw images go straight to the FAT
// reader, while Teledisk, ImageDisk and CopyQM images are first decoded to sectors, which the FAT
// reader then takes as its image. A kind added here needs its case in decoded() too, or decoding
// it throws.
bool isImagingFormat(DiskKind kind) {
  return kind == DiskKind::Teledisk || kind == DiskKind::ImageDisk || kind == DiskKind::CopyQm;
}

std::string imageKindName(DiskKind kind) {
  switch (kind) {
    case DiskKind::Teledisk:
      return "Teledisk image";
    case DiskKind::ImageDisk:
      return "ImageDisk image";
    case DiskKind::CopyQm:
      return "CopyQM image";
    default:
      return "floppy image";
  }
}

namespace {

SectorImage decoded(DiskKind kind, std::string_view file, DiskBudget& budget) {
  switch (kind) {
    case DiskKind::Teledisk:
      return decodeTeledisk(file, budget);
    case DiskKind::ImageDisk:
      return decodeImageDisk(file, budget);
    case DiskKind::CopyQm:
      return decodeCopyQm(file, budget);
    // Reached when a caller passes a raw kind without asking isImagingFormat first.
    default:
      throw DiskRefusal("it is not in an imaging format");
  }
}

}  // namespace

SectorImage decodeImagingFormat(DiskKind kind, std::string_view file, DiskBudget& budget) {
  SectorImage sectors = decoded(kind, file, budget);
  // Applied here for all three formats, on the budget that decoding has already drawn from.
  sectors.extendToBootSector(budget);
  return sectors;
}

SectorImage decodeImagingFormat(DiskKind kind, std::string_view file) {
  DiskBudget budget;
  return decodeImagingFormat(kind, file, budget);
}

DiskFiles readFloppyImage(std::string_view bytes) {
  const DiskKind kind = diskKindOf(bytes);
  if (!isImagingFormat(kind)) return readFatImage(bytes);
  // One budget covers both decoding and reading the files, so their claims add up against the same
  // bounds.
  DiskBudget budget;
  SectorImage sectors = decodeImagingFormat(kind, bytes, budget);
  return readFatImage(sectors, budget);
}

}  // namespace brugnafo
