// A folder on the host as the reader's disk: files read, probed and created in place.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "platform/Disk.h"

namespace brugnafo {

// Looks every name up in the folder `path`, opened for each look and closed again, so no
// descriptor of it is held in between; raises error 76 "Path not found" (or the folder's own
// error) when it cannot be opened as a folder.
std::unique_ptr<Disk> folderDisk(const std::string& path);

}  // namespace brugnafo
