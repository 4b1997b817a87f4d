// Files held in memory as the reader's disk: a floppy image's or an archive's, never written.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "backends/disk/DiskFiles.h"
#include "platform/Disk.h"

namespace brugnafo {

// A disk of `files`. A probe of a name it lacks adds that name as an empty file, in memory and
// for this run only, so the next probe finds it as a disk that can be written would. Of two
// files spelt exactly alike the first counts.
std::unique_ptr<Disk> memoryDisk(DiskFiles files);

}  // namespace brugnafo
