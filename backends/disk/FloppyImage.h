// A floppy image of any kind the reader takes, raw or in an imaging format, as files.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskFiles.h"
#include "backends/disk/SectorImage.h"

namespace brugnafo {

// Whether a disk of `kind` is a floppy in an imaging format: read whole, decoded to sectors.
bool isImagingFormat(DiskKind kind);
// What a person calls an image of `kind`: "floppy image", "Teledisk image" and so on.
std::string imageKindName(DiskKind kind);

// The sectors of `file`, an image in imaging format `kind`; throws DiskRefusal saying what is
// wrong with it. What it unpacks to, and the sectors laid out, are claimed from `budget`. The
// cylinders its boot sector counts beyond those the file holds are there, as missing. The sectors
// may point into `file`, which must outlive them.
SectorImage decodeImagingFormat(DiskKind kind, std::string_view file, DiskBudget& budget);
SectorImage decodeImagingFormat(DiskKind kind, std::string_view file);

// The files of the folder that holds the magazine on a floppy image held whole in memory, raw
// or in an imaging format; throws DiskRefusal saying what is wrong with it.
DiskFiles readFloppyImage(std::string_view bytes);

}  // namespace brugnafo
