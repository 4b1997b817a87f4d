// The files of a disk held in memory, as read from a floppy image or unpacked from an archive.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

namespace brugnafo {

struct DiskFile {
  std::string name;   // as the disk spells it, with no folder part
  std::string bytes;  // the whole file
};

using DiskFiles = std::vector<DiskFile>;

}  // namespace brugnafo
