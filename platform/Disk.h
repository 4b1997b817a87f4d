// The disk a magazine's texts are read from: its names, whole files, and the creating probe.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brugnafo {

// One disk kind (backends/disk: a folder, files held in memory). Names are bare names spelt
// exactly; looking a name up without regard to case is FileStore's. Every failure raises a
// PlatformError that names the operation and the file.
class Disk {
 public:
  virtual ~Disk() = default;

  // Every name on the disk that can be listed, in any order; none when it cannot be listed.
  virtual std::vector<std::string> names() = 0;
  // Whether something on the disk is spelt exactly `name` (a file, a folder, a link to nothing);
  // false too when the name cannot be looked at, which the probe or the read then reports.
  virtual bool has(const std::string& name) = 0;
  // The length of the file `name`, created empty when it is missing. The file is held open for
  // reading and writing (read-only where writing is refused) until release().
  virtual std::uint64_t probe(const std::string& name) = 0;
  // Lets go of the file the last probe holds; does nothing when none is held.
  virtual void release() noexcept = 0;
  // The whole regular file `name`, read and closed again; `operation` names the step in errors.
  // A file of more than `most` bytes throws std::bad_alloc before its bytes are taken in, as an
  // allocation that finds no memory does.
  virtual std::string readFile(const std::string& name, const char* operation,
                               std::uint64_t most) = 0;
};

}  // namespace brugnafo
