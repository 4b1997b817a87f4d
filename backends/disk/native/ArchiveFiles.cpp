// Unpacking an archive held in memory, with bounds on what it may unpack to.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/native/ArchiveFiles.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <string>

#include "backends/disk/DiskRefusal.h"
#include "backends/disk/FatImage.h"

namespace brugnafo {
namespace {

using ArchivePtr = std::unique_ptr<struct archive, int (*)(struct archive*)>;

// `what`, with libarchive's own word on it when it has one.
std::string reason(const std::string& what, struct archive* a) {
  const char* why = archive_error_string(a);
  return why != nullptr ? what + ": " + why : what;
}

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
    throw DiskRefusal(reason("it is not an archive that can be read", a.get()));
  }
  return a;
}

std::string encrypted(const std::string& path) {
  return "the entry '" + path + "' is encrypted, and encrypted entries are not read";
}

std::string damage(struct archive* a) {
  return reason("the archive is damaged or cut short", a);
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
      throw DiskRefusal(encrypted(path));
    }
    DiskEntry file{clean, {}};
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
      file.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
          static_cast<std::uint64_t>(archive_entry_size(entry)), kLargestDisk - unpacked)));
    }
    for (;;) {
      // The pieces come straight from libarchive's buffer; a piece may start past the end of
      // what came before (a sparse entry), and the gap reads as zeros.
      const void* piece = nullptr;
      std::size_t length = 0;
      la_int64_t offset = 0;
      const int got = archive_read_data_block(a, &piece, &length, &offset);
      if (got == ARCHIVE_EOF) break;
      if (got < ARCHIVE_WARN || offset < 0 ||
          static_cast<std::uint64_t>(offset) < file.bytes.size()) {
        if (archive_entry_is_encrypted(entry)) throw DiskRefusal(encrypted(path));
        throw DiskRefusal(damage(a));
      }
      const std::uint64_t gap = static_cast<std::uint64_t>(offset) - file.bytes.size();
      unpacked += gap + length;
      if (unpacked > kLargestDisk) {
        throw DiskRefusal("it unpacks to more than " + std::to_string(kLargestDisk >> 20) + " MiB");
      }
      if (unpacked > kRatioFloor && unpacked > kMostUnpackedPerPacked * packed) {
        throw DiskRefusal("it unpacks to more than " + std::to_string(kMostUnpackedPerPacked) +
                          " times its size, as an archive bomb does");
      }
      file.bytes.append(static_cast<std::size_t>(gap), '\0');
      file.bytes.append(static_cast<const char*>(piece), length);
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
