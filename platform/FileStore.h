// Text file access on one disk: names looked up as DOS does, the creating probe, the line rule.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/Disk.h"
#include "platform/LineScanner.h"

namespace brugnafo {

class FileStore {
 public:
  // Files are looked up by bare name on `disk`.
  explicit FileStore(std::unique_ptr<Disk> disk);
  ~FileStore();
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  // Every operation finds its file as DOS does: the name as written when the disk has it,
  // otherwise the first name in byte order that differs from it only in the case of ASCII
  // letters, otherwise the name as written (which the probe then creates).

  // Opens the file for reading and writing (read-only if it is write-protected or a running
  // program), creating it empty when it does not exist, and returns its length. A name that is
  // a link to nothing gives 0 and creates nothing. Only regular files are opened. The file
  // stays open until closeFile.
  std::int32_t probeLength(const std::string& name);
  // Reads an existing regular file whole and closes it; its lines are then taken from memory.
  void openLines(const std::string& name);
  // True at the physical end and at the first Ctrl-Z.
  bool atEnd();
  // The next line without its line end.
  std::string readLine();
  // Closes the probed file and forgets the lines, giving back their memory; does nothing when
  // nothing is open.
  void closeFile() noexcept;
  // The bytes held for the lines openLines read, room not yet used included.
  std::size_t heldBytes() const noexcept { return lineBytes_.capacity(); }

  // The whole existing regular file `name`, read and closed again: nothing stays open. A file
  // of more than `most` bytes throws std::bad_alloc before it is read, as no memory would.
  std::string readText(const std::string& name,
                       std::uint64_t most = std::numeric_limits<std::uint64_t>::max());

  // The name on the disk that `name` finds as every operation above does; none when the disk
  // has nothing of that name (the probe would create it).
  std::optional<std::string> find(const std::string& name);

  static constexpr std::size_t kLongestLine = LineScanner::kLongestLine;

 private:
  std::string lookUp(const std::string& name, const char* operation);

  std::unique_ptr<Disk> disk_;
  std::string linesName_;
  std::string lineBytes_;             // the file openLines read, whole
  std::optional<LineScanner> lines_;  // reading it by the line rule
};

}  // namespace brugnafo
