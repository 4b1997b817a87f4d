// Unpacking an archive held in memory, with bounds on what it may unpack to.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/native/ArchiveFiles.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

#include "backends/disk/DiskRefusal.h"
#include "backends/disk/FatImage.h"

namespace brugnafo {
namespace {

using ArchivePtr = std::unique_ptr<struct archive, int (*)(struct archive*)>;

// Only formats and filters that libarchive reads by itself: no external program is ever run,
// and no format that names files outside the archive (mtree) is taken.
ArchivePtr openReader(std::string_view bytes) {
  ArchivePtr a(archive_read_new(), archive_read_free);
  if (!a) throw std::bad_alloc();
  for (auto support : {archive_read_support_format_zip, archive_read_support_format_7zip,
                       archive_read_support_format_lha, archive_read_support_format_rar,
                       archive_read_support_format_rar5, archive_read_support_format_tar,
                       archive_read_support_format_cab, archive_read_support_format_iso9660,
                       archive_read_support_format_cpio, archive_read_support_format_ar,
                       archive_read_support_format_xar}) {
    support(a.get());
  }
  for (auto support : {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
                       archive_read_support_filter_xz, archive_read_support_filter_lzma,
                       archive_read_support_filter_zstd, archive_read_support_filter_compress,
                       archive_read_support_filter_lzip}) {
    support(a.get());
  }
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    throw DiskRefusal(std::string("it is not an archive that can be read: ") +
                      archive_error_string(a.get()));
  }
  return a;
}

std::string damage(struct archive* a) {
  const char* why = archive_error_string(a);
  return std::string("the archive is damaged or cut short") + (why ? std::string(": ") + why : "");
}

// The entry's path with "./" and repeated slashes taken out; refused when it is absolute or
// climbs out of the archive, since a name is never allowed to mean a place outside the disk.
std::string cleanPath(const std::string& path) {
  if (path.empty()) throw DiskRefusal("an entry has no name");
  if (path.front() == '/') throw DiskRefusal("the entry '" + path + "' has an absolute path");
  std::string clean;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    const std::string part = path.substr(from, slash - from);
    if (part == "..") throw DiskRefusal("the entry '" + path + "' points outside the archive");
    if (!part.empty() && part != ".") clean += (clean.empty() ? "" : "/") + part;
    from = slash + 1;
  }
  if (clean.empty()) throw DiskRefusal("an entry has no name");
  return clean;
}

}  // namespace

std::vector<DiskEntry> readArchiveEntries(std::string_view bytes) {
  ArchivePtr reader = openReader(bytes);
  struct archive* a = reader.get();
  const std::uint64_t packed = bytes.size();
  std::uint64_t unpacked = 0;
  std::vector<DiskEntry> entries;
  std::string block(64 * 1024, '\0');
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int header = archive_read_next_header(a, &entry);
    if (header == ARCHIVE_EOF) break;
    if (header < ARCHIVE_WARN) throw DiskRefusal(damage(a));
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) name = archive_entry_pathname_utf8(entry);
    const std::string path = name != nullptr ? name : "";
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
      continue;  // folders, links and devices hold no text
    }
    const std::string clean = cleanPath(path);
    if (archive_entry_is_encrypted(entry)) {
      throw DiskRefusal("the entry '" + path +
                        "' is encrypted, and encrypted entries are not read");
    }
    DiskEntry file{clean, {}};
    for (;;) {
      const la_ssize_t got = archive_read_data(a, block.data(), block.size());
      if (got == 0) break;
      if (got < 0) {
        if (archive_entry_is_encrypted(entry)) {
          throw DiskRefusal("the entry '" + path +
                            "' is encrypted, and encrypted entries are not read");
        }
        throw DiskRefusal(damage(a));
      }
      unpacked += static_cast<std::uint64_t>(got);
      if (unpacked > kLargestDisk) {
        throw DiskRefusal("it unpacks to more than " + std::to_string(kLargestDisk >> 20) + " MiB");
      }
      if (unpacked > kRatioFloor && unpacked > kMostUnpackedPerPacked * packed) {
        throw DiskRefusal("it unpacks to more than " + std::to_string(kMostUnpackedPerPacked) +
                          " times its size, as an archive bomb does");
      }
      file.bytes.append(block.data(), static_cast<std::size_t>(got));
    }
    entries.push_back(std::move(file));
  }
  return entries;
}

DiskFiles readArchive(std::string_view bytes) {
  std::vector<DiskEntry> entries = readArchiveEntries(bytes);
  const DiskEntry* image = nullptr;
  int images = 0;
  for (const DiskEntry& e : entries) {
    if (diskKindOf(e.bytes) == DiskKind::FatImage) {
      image = &e;
      ++images;
    }
  }
  if (images != 1) return magazineFolder(std::move(entries));
  try {
    return readFatImage(image->bytes);
  } catch (const DiskRefusal& refusal) {
    throw DiskRefusal("its floppy image '" + image->path + "': " + refusal.what());
  }
}

}  // namespace brugnafo
