// Unpacking an archive held in memory, with bounds on what it may unpack to.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/native/ArchiveFiles.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <string>

#include "backends/disk/ArchivePaths.h"
#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskRefusal.h"
#include "backends/disk/FatImage.h"
#include "backends/disk/FloppyImage.h"
#include "backends/disk/ZipFiles.h"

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

// A fault of the archive as a whole (damage, the bounds), which no one entry can excuse.
class ArchiveFault : public DiskRefusal {
 public:
  using DiskRefusal::DiskRefusal;
};

// The archive being read, with what it has unpacked so far against the disk's budget and the
// ratio a bomb passes.
class Unpacking {
 public:
  explicit Unpacking(std::string_view bytes) : reader_(openReader(bytes)), packed_(bytes.size()) {}

  struct archive* archive() const {
    return reader_.get();
  }
  DiskBudget& budget() { return budget_; }

  // The next entry's header, its path counted and checked; nullptr at the archive's end.
  struct archive_entry* nextEntry(std::string& path) {
    struct archive_entry* entry = nullptr;
    const int header = archive_read_next_header(archive(), &entry);
    if (header == ARCHIVE_EOF) return nullptr;
    if (header < ARCHIVE_WARN) throw ArchiveFault(damage(archive()));
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) name = archive_entry_pathname_utf8(entry);
    path = name != nullptr ? name : "";
    try {
      budget_.claimEntry(path);
    } catch (const DiskRefusal& refusal) {
      throw ArchiveFault(refusal.what());
    }
    refuseControlBytes(path);
    entryClaimed_ = 0;
    return entry;
  }

  // Counts the current entry's bytes up to `end` (its data, holes included) before they are
  // held; what was counted for it already is not counted again.
  void claimUpTo(std::uint64_t end) {
    if (end <= entryClaimed_) return;
    const std::uint64_t more = end - entryClaimed_;
    try {
      budget_.claimBytes(more);
    } catch (const DiskRefusal& refusal) {
      throw ArchiveFault(refusal.what());
    }
    entryClaimed_ = end;
    const std::uint64_t unpacked = budget_.fileBytes();
    if (unpacked > kRatioFloor && unpacked > kMostUnpackedPerPacked * packed_) {
      throw ArchiveFault("it unpacks to more than " + std::to_string(kMostUnpackedPerPacked) +
                         " times its size, as an archive bomb does");
    }
  }

  // Appends the current entry's next piece to `out`, as libarchive hands it over; false at the
  // entry's end. A piece may start past the end of what came before (a sparse entry): the gap
  // reads as zeros, and is counted before it is filled.
  bool nextPiece(struct archive_entry* entry, const std::string& path, std::string& out) {
    const void* piece = nullptr;
    std::size_t length = 0;
    la_int64_t offset = 0;
    const int got = archive_read_data_block(archive(), &piece, &length, &offset);
    if (got == ARCHIVE_EOF) return false;
    if (got < ARCHIVE_WARN || offset < 0 || static_cast<std::uint64_t>(offset) < out.size()) {
      if (archive_entry_is_encrypted(entry)) throw ArchiveFault(encrypted(path));
      throw ArchiveFault(damage(archive()));
    }
    const std::uint64_t gap = static_cast<std::uint64_t>(offset) - out.size();
    claimUpTo(static_cast<std::uint64_t>(offset) + length);
    out.append(static_cast<std::size_t>(gap), '\0');
    out.append(static_cast<const char*>(piece), length);
    return true;
  }

 private:
  ArchivePtr reader_;
  std::uint64_t packed_;
  DiskBudget budget_;
  std::uint64_t entryClaimed_ = 0;  // how far the current entry's bytes are counted
};

// A floppy image in the archive, unpacked only as far as the FAT reader asks: the unused rest
// of a floppy, most of it, is skipped by libarchive, without being unpacked where the format
// allows (zip). Its whole size is counted against the bounds beforehand, and a piece past that
// size (a sparse entry whose header understates it) is counted as it comes.
class ImageInArchive final : public ImageBytes {
 public:
  ImageInArchive(Unpacking& unpacking, struct archive_entry* entry, const std::string& path,
                 std::string& bytes, std::uint64_t size, bool ended)
      : unpacking_(unpacking),
        entry_(entry),
        path_(path),
        bytes_(bytes),
        size_(size),
        ended_(ended) {}

  std::uint64_t size() const override { return size_; }

  void read(std::uint64_t offset, std::uint64_t length, std::string& out) override {
    while (!ended_ && bytes_.size() < offset + length) {
      ended_ = !unpacking_.nextPiece(entry_, path_, bytes_);
    }
    if (bytes_.size() < offset + length) {
      throw DiskRefusal("the image is cut short: it ends after " + std::to_string(bytes_.size()) +
                        " of the " + std::to_string(size_) + " bytes the archive gives");
    }
    out.append(bytes_, static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }

 private:
  Unpacking& unpacking_;
  struct archive_entry* entry_;
  const std::string& path_;
  std::string& bytes_;
  std::uint64_t size_;
  bool ended_;
};

}  // namespace

DiskFiles readArchive(std::string_view bytes) {
  // A zip is read as the browser reads it, so both read every zip alike.
  if (looksLikeZip(bytes)) return readZip(bytes);
  Unpacking unpacking(bytes);
  std::vector<DiskEntry> files;
  int images = 0;
  DiskFiles image;
  std::string imagePath, imageRefusal, imageKind;
  std::string path;
  while (struct archive_entry* entry = unpacking.nextEntry(path)) {
    if (archive_entry_filetype(entry) != AE_IFREG) continue;  // folders, links, devices
    if (const char* linked = archive_entry_hardlink(entry)) {
      // A hard link holds no text of its own. In cpio's newc format it carries the bytes of the
      // file it links to, whose own entry came first and empty: they are that file's.
      const auto target = std::find_if(files.begin(), files.end(), [&](const DiskEntry& file) {
        return file.path == linked || "./" + file.path == linked;
      });
      if (target == files.end() || !target->bytes.empty()) continue;
      if (archive_entry_is_encrypted(entry)) throw DiskRefusal(encrypted(path));
      while (unpacking.nextPiece(entry, path, target->bytes)) {
      }
      continue;
    }
    const std::string clean = cleanPath(path);
    if (archive_entry_is_encrypted(entry)) throw DiskRefusal(encrypted(path));

    // The head first, which tells an image from a text.
    std::string data;
    bool ended = false;
    while (!ended && data.size() < kHeadBytes) ended = !unpacking.nextPiece(entry, path, data);
    const bool sized = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0;
    while (!ended && !sized) ended = !unpacking.nextPiece(entry, path, data);
    const std::uint64_t size =
        ended ? data.size() : static_cast<std::uint64_t>(archive_entry_size(entry));
    const DiskKind kind = diskKindOf(data, size);
    if (kind == DiskKind::FatImage || isImagingFormat(kind)) {
      // An image counts whole against the bounds, read or skipped: skipping costs unpacking too.
      unpacking.claimUpTo(size);
      if (++images == 1) {
        imagePath = clean;
        imageKind = imageKindName(kind);
        try {
          ImageInArchive source(unpacking, entry, path, data, size, ended);
          data.reserve(static_cast<std::size_t>(size));
          if (kind == DiskKind::FatImage) {
            image = readFatImage(source, unpacking.budget());
          } else {
            // An imaging format's records lie anywhere in it: it is read whole.
            std::string whole;
            source.read(0, size, whole);
            SectorImage sectors = decodeImagingFormat(kind, whole, unpacking.budget());
            image = readFatImage(sectors, unpacking.budget());
          }
        } catch (const ArchiveFault&) {
          throw;
        } catch (const DiskRefusal& refusal) {
          imageRefusal = refusal.what();  // said only if it stays the one image
        }
      }
      continue;  // what is left of it is skipped with the next header
    }
    // Held at its size where the header gives one the bounds allow, never at twice it.
    if (size <= data.size() + unpacking.budget().bytesLeft())
      data.reserve(static_cast<std::size_t>(size));
    while (!ended) ended = !unpacking.nextPiece(entry, path, data);
    files.push_back({clean, std::move(data)});
  }
  if (images != 1) return magazineFolder(std::move(files));
  if (!imageRefusal.empty()) {
    throw DiskRefusal("its " + imageKind + " '" + imagePath + "': " + imageRefusal);
  }
  return image;
}

}  // namespace brugnafo
