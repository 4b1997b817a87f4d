// Counting what a disk makes the reader hold, and refusing the disk at the first bound passed.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/DiskBudget.h"

#include <algorithm>

namespace brugnafo {
namespace {

// "64 MiB", or "100 bytes" for a bound that is no whole number of MiB.
std::string sizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes % kMiB == 0 && bytes > 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

void DiskBudget::claimBytes(std::uint64_t bytes) {
  if (bytes > bytesLeft()) {
    throw DiskRefusal("it holds more than " + sizeText(bounds_.fileBytes) + " of files");
  }
  fileBytes_ += bytes;
}

void DiskBudget::claimEntry(std::string_view path) {
  if (entries_ >= bounds_.entries) {
    throw DiskRefusal("it holds more than " + std::to_string(bounds_.entries) + " entries");
  }
  if (path.size() > bounds_.longestPath) {
    throw DiskRefusal("it holds a path longer than " + std::to_string(bounds_.longestPath) +
                      " bytes");
  }
  if (path.size() > bounds_.pathBytes - pathBytes_) {
    throw DiskRefusal("its paths come to more than " + sizeText(bounds_.pathBytes));
  }
  std::uint64_t depth = 0;
  for (std::size_t from = 0; from <= path.size();) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    if (slash - from > bounds_.longestName) {
      throw DiskRefusal("it holds a name longer than " + std::to_string(bounds_.longestName) +
                        " bytes");
    }
    if (slash < path.size() && slash > from && ++depth > bounds_.depth) {
      throw DiskRefusal("its folders lie more than " + std::to_string(bounds_.depth) + " deep");
    }
    from = slash + 1;
  }
  ++entries_;
  pathBytes_ += path.size();
}

}  // namespace brugnafo
