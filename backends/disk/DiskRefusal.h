// The refusal of a disk that cannot be read as a whole: a damaged image, a hostile archive.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace brugnafo {

// What is wrong with the disk, said for a person ("the FAT chain of 'UNO1' loops"). Names in it
// are the disk's own bytes: whoever shows the message escapes it for its screen.
class DiskRefusal : public std::runtime_error {
 public:
  explicit DiskRefusal(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace brugnafo
