// The disk a reader is started on: a folder, a floppy image or an archive, told by content.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "platform/Disk.h"

namespace brugnafo {

// The disk at `path`. A folder is read and written in place; a floppy image or an archive is
// read whole into memory, checked, and never written (a probe's empty file lives in memory for
// the run). Throws DiskRefusal with the whole message, naming `path` as it stands (unescaped).
std::unique_ptr<Disk> openHostDisk(const std::string& path);

}  // namespace brugnafo
