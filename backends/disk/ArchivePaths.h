// The paths of an archive's entries: cleaned, and refused where they could mean a place outside
// the disk or hold control bytes. The same for every archive reader.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace brugnafo {

// The entry's path with "./" and repeated slashes taken out; a DiskRefusal when it is empty,
// absolute or climbs out of the archive, since a name never means a place outside the disk.
std::string cleanPath(const std::string& path);

// Control bytes make no file name on any system an archive comes from (and would reach a
// screen or a build file as commands): the entry is refused, named with them escaped by
// whoever shows the message.
void refuseControlBytes(const std::string& path);

}  // namespace brugnafo
