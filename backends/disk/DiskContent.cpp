// Telling a disk's kind from its first bytes, and finding the folder that holds the magazine.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/DiskContent.h"

#include <algorithm>
#include <set>

#include "backends/disk/FatImage.h"
#include "backends/disk/ImagingFormats.h"

namespace brugnafo {
namespace {

bool hasAt(std::string_view bytes, std::size_t at, std::string_view signature) {
  return bytes.size() >= at + signature.size() && bytes.substr(at, signature.size()) == signature;
}

// The signatures of the archive and compression formats the archive reader takes.
bool looksLikeArchive(std::string_view b) {
  using namespace std::string_view_literals;
  static constexpr std::string_view kAtStart[] = {
      "PK\x03\x04"sv,          // zip
      "PK\x05\x06"sv,          // empty zip
      "PK\x07\x08"sv,          // zip written in one pass
      "7z\xBC\xAF\x27\x1C"sv,  // 7z
      "Rar!\x1A\x07"sv,        // rar 4 and 5
      "\x1F\x8B"sv,            // gzip
      "BZh"sv,                 // bzip2
      "\xFD"
      "7zXZ\x00"sv,              // xz
      "\x5D\x00\x00"sv,          // lzma
      "\x28\xB5\x2F\xFD"sv,      // zstd
      "\x1F\x9D"sv,              // compress
      "LZIP"sv,                  // lzip
      "MSCF\x00\x00\x00\x00"sv,  // cab
      "070707"sv,
      "070701"sv,
      "070702"sv,
      "\xC7\x71"sv,
      "\x71\xC7"sv,   // cpio
      "!<arch>\n"sv,  // ar
      "xar!"sv,       // xar
  };
  for (const std::string_view signature : kAtStart) {
    if (hasAt(b, 0, signature)) return true;
  }
  // lha and lzh: a header method such as -lh5- after the header's size and checksum.
  if (b.size() >= 7 && b[2] == '-' && (b[3] == 'l') && (b[4] == 'h' || b[4] == 'z') &&
      b[6] == '-') {
    return true;
  }
  return hasAt(b, 257, "ustar") || hasAt(b, 0x8001, "CD001");  // tar, iso9660
}

// "TD", or "td" where it is packed, and a header whose CRC holds: two letters alone would take
// many a text for a disk.
bool looksLikeTeledisk(std::string_view b) {
  if (!hasAt(b, 0, "TD") && !hasAt(b, 0, "td")) return false;
  return b.size() >= 12 && telediskCrc(b.substr(0, 10)) == (static_cast<unsigned char>(b[10]) |
                                                            static_cast<unsigned char>(b[11]) << 8);
}

// A first sector that plainly means to be a boot sector, however damaged its BPB.
bool looksLikeBootSector(std::string_view b) {
  if (b.size() < 512 || b[510] != '\x55' || b[511] != '\xAA') return false;
  return b[0] == '\xEB' || b[0] == '\xE9';
}

std::vector<std::string> folderParts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    if (slash > from) parts.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  return parts;
}

}  // namespace

DiskKind diskKindOf(std::string_view head, std::uint64_t size) {
  // The archives first: an iso9660 image may begin with a boot sector of its own.
  if (looksLikeArchive(head)) return DiskKind::Archive;
  if (looksLikeTeledisk(head)) return DiskKind::Teledisk;
  if (hasAt(head, 0, "IMD ")) return DiskKind::ImageDisk;
  if (hasAt(head, 0, "CQ\x14")) return DiskKind::CopyQm;
  if (looksLikeFatImage(head, size) || looksLikeBootSector(head)) return DiskKind::FatImage;
  return DiskKind::Unknown;
}

DiskKind diskKindOf(std::string_view bytes) {
  return diskKindOf(bytes, bytes.size());
}

DiskFiles magazineFolder(std::vector<DiskEntry> entries) {
  // Each file's folders, and how many of them lead to the magazine's folder.
  std::vector<std::vector<std::string>> parts;
  parts.reserve(entries.size());
  for (const DiskEntry& e : entries) parts.push_back(folderParts(e.path));
  std::size_t depth = 0;
  while (!parts.empty()) {
    bool same = true;
    for (const auto& p : parts) {
      same = same && p.size() > depth + 1 && p[depth] == parts.front()[depth];
    }
    if (!same) break;
    ++depth;
  }
  // Of two entries spelt exactly alike the first in the disk's own order is the file, on every
  // kind of disk and in every edition.
  DiskFiles files;
  std::set<std::string_view> taken;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (parts[i].size() == depth + 1 && taken.insert(parts[i][depth]).second)
      files.push_back({parts[i][depth], std::move(entries[i].bytes)});
  }
  return files;
}

}  // namespace brugnafo
