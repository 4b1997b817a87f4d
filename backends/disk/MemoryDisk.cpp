// Files held in memory as the reader's disk; a probe's empty file stays in memory.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/MemoryDisk.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/PlatformError.h"

namespace brugnafo {
namespace {

// Answers every call from one vector of files, which find scans from the front, comparing names
// byte for byte, so case counts. Only probe changes the vector, by appending, and names and
// readFile then see the added file too.
class MemoryDisk final : public Disk {
 public:
  explicit MemoryDisk(DiskFiles files) : files_(std::move(files)) {}

  std::vector<std::string> names() override {
    std::vector<std::string> found;
    found.reserve(files_.size());
    for (const DiskFile& file : files_) found.push_back(file.name);
    return found;
  }

  bool has(const std::string& name) override { return find(name) != nullptr; }

  // A result of 0 means either a file that was already empty or one just added.
  std::uint64_t probe(const std::string& name) override {
    if (const DiskFile* file = find(name)) return file->bytes.size();
    files_.push_back(DiskFile{name, {}});
    return 0;
  }

  // A probe opens nothing here, so there is no handle to let go.
  void release() noexcept override {}

  std::string readFile(const std::string& name, const char* operation,
                       std::uint64_t most) override {
    const DiskFile* file = find(name);
    if (file == nullptr) raisePlatformError(ErrorCode::FileNotFound, operation, name);
    // The limit is inclusive: with `most` 10, a file of 10 bytes is returned and one of 11 throws.
    if (file->bytes.size() > most) throw std::bad_alloc();
    return file->bytes;
  }

 private:
  // The pointer goes into files_, so it must not be kept across a probe, whose push_back may move
  // the elements.
  const DiskFile* find(const std::string& name) const {
    const auto at = std::find_if(files_.begin(), files_.end(),
                                 [&](const DiskFile& file) { return file.name == name; });
    return at == files_.end() ? nullptr : &*at;
  }

  DiskFiles files_;
};

}  // namespace

std::unique_ptr<Disk> memoryDisk(DiskFiles files) {
  return std::make_unique<MemoryDisk>(std::move(files));
}

}  // namespace brugnafo
