// Cleaning and checking the paths of an archive's entries.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/ArchivePaths.h"

#include <algorithm>

#include "backends/disk/DiskRefusal.h"

namespace brugnafo {

std::string cleanPath(const std::string& path) {
  if (path.empty()) throw DiskRefusal("an entry has no name");
  if (path.front() == '/') throw DiskRefusal("the entry '" + path + "' has an absolute path");
  std::string clean;
  std::size_t from = 0;
  while (from <= path.size()) {
    // With no slash left, find gives npos; capping it at the size makes the next start size + 1,
    // which ends the loop, where npos + 1 would wrap to 0 and repeat for ever.
    const std::size_t slash = std::min(path.find('/', from), path.size());
    const std::string part = path.substr(from, slash - from);
    // Refused even where it would stay inside, as in "a/../b".
    if (part == "..") throw DiskRefusal("the entry '" + path + "' points outside the archive");
    if (!part.empty() && part != ".") clean += (clean.empty() ? "" : "/") + part;
    from = slash + 1;
  }
  // "." and "./" get here.
  if (clean.empty()) throw DiskRefusal("an entry has no name");
  return clean;
}

void refuseControlBytes(const std::string& path) {
  for (const char c : path) {
    // Without the cast, a signed char would make bytes from 0x80 up negative and refuse accented
    // names.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') {
      throw DiskRefusal("the entry '" + path + "' has control bytes in its name");
    }
  }
}

}  // namespace brugnafo
