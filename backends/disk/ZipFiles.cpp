// Reading a zip held in memory through its central directory, with our own inflater.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/ZipFiles.h"

#include <array>
#include <cstdint>
#include <optional>

#include "backends/disk/ArchivePaths.h"
#include "backends/disk/FatImage.h"
#include "backends/disk/FloppyImage.h"
#include "backends/disk/Inflate.h"
#include "platform/Cp437.h"
#include "platform/Utf8.h"

namespace brugnafo {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kDirectoryEnd = 0x06054b50;
constexpr std::size_t kEndLength = 22;
constexpr std::size_t kLongestComment = 0xFFFF;

unsigned le16(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
std::uint32_t le32(std::string_view s, std::size_t at) {
  return le16(s, at) | static_cast<std::uint32_t>(le16(s, at + 2)) << 16;
}

std::uint32_t crc32(std::string_view bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string faultText(ZipFault fault, const std::string& entry) {
  const std::string damaged = "the archive is damaged or cut short: ";
  switch (fault) {
    case ZipFault::NoEnd:
      return damaged + "the zip's end is missing";
    case ZipFault::Cut:
      return damaged + "the zip ends before its data";
    case ZipFault::BadDirectory:
      return damaged + "the zip's central directory is damaged";
    case ZipFault::Encrypted:
      return "the entry '" + entry + "' is encrypted, and encrypted entries are not read";
    case ZipFault::Method:
      return "the entry '" + entry + "' is packed by a method that is not read";
    case ZipFault::Damaged:
      return damaged + "the entry '" + entry + "' is damaged";
    case ZipFault::TooLong:
      return damaged + "the entry '" + entry + "' unpacks to more bytes than it says";
  }
  return damaged;
}

// A name marked UTF-8, as CP437 where CP437 has each of its characters; else as it is.
std::string dosName(const std::string& utf8) {
  std::string cp437;
  for (std::size_t at = 0; at < utf8.size();) {
    const Utf8Char c = decodeUtf8(utf8, at);
    if (c.length == 0) return utf8;
    const auto byte = c.codePoint < 0x80 ? std::optional<std::uint8_t>(c.codePoint)
                                         : cp437FromCodePoint(c.codePoint);
    if (!byte) return utf8;
    cp437 += static_cast<char>(*byte);
    at += c.length;
  }
  return cp437;
}

// Where the end of the central directory starts; none when it is missing.
std::optional<std::size_t> endOfDirectory(std::string_view zip) {
  if (zip.size() < kEndLength) return std::nullopt;
  const std::size_t last = zip.size() - kEndLength;
  const std::size_t first = last > kLongestComment ? last - kLongestComment : 0;
  for (std::size_t at = last + 1; at-- > first;) {
    if (le32(zip, at) == kDirectoryEnd) return at;
  }
  return std::nullopt;
}

bool hasEnd(std::string_view zip) {
  return endOfDirectory(zip).has_value();
}

// What the zip says of one entry, in the central directory or in its local header.
struct Record {
  unsigned madeBy = 0, flags = 0, method = 0;
  std::uint32_t crc = 0, attributes = 0;
  std::uint64_t packed = 0, unpacked = 0, local = 0;
  std::string stored;  // the name as stored
};

std::vector<Record> directoryRecords(std::string_view zip) {
  const std::size_t end = *endOfDirectory(zip);
  const unsigned count = le16(zip, end + 10);
  const std::uint64_t size = le32(zip, end + 12), offset = le32(zip, end + 16);
  if (offset + size > end) throw ZipRefusal(ZipFault::Cut, "");
  const std::string_view directory = zip.substr(offset, size);
  std::vector<Record> records;
  std::size_t at = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (at + 46 > directory.size() || le32(directory, at) != kDirectoryEntry)
      throw ZipRefusal(ZipFault::BadDirectory, "");
    Record r;
    r.madeBy = le16(directory, at + 4), r.flags = le16(directory, at + 8);
    r.method = le16(directory, at + 10), r.crc = le32(directory, at + 16);
    r.packed = le32(directory, at + 20), r.unpacked = le32(directory, at + 24);
    const std::size_t nameLength = le16(directory, at + 28);
    const std::size_t rest = nameLength + le16(directory, at + 30) + le16(directory, at + 32);
    r.attributes = le32(directory, at + 38), r.local = le32(directory, at + 42);
    if (at + 46 + rest > directory.size()) throw ZipRefusal(ZipFault::BadDirectory, "");
    r.stored = std::string(directory.substr(at + 46, nameLength));
    at += 46 + rest;
    records.push_back(std::move(r));
  }
  return records;
}

// A zip cut in its central directory, after its files, is read by its local headers: every
// file has come whole. One whose sizes follow its data (a zip written in one pass) cannot be.
std::vector<Record> localRecords(std::string_view zip) {
  std::vector<Record> records;
  std::uint64_t at = 0;
  while (at + 30 <= zip.size() && le32(zip, at) == kLocalHeader) {
    Record r;
    r.flags = le16(zip, at + 6), r.method = le16(zip, at + 8), r.crc = le32(zip, at + 14);
    r.packed = le32(zip, at + 18), r.unpacked = le32(zip, at + 22), r.local = at;
    const std::size_t nameLength = le16(zip, at + 26);
    const std::uint64_t data = at + 30 + nameLength + le16(zip, at + 28);
    if (data > zip.size() || (r.flags & 8) != 0) throw ZipRefusal(ZipFault::NoEnd, "");
    r.stored = std::string(zip.substr(at + 30, nameLength));
    at = data + r.packed;
    records.push_back(std::move(r));
  }
  if (records.empty() || at > zip.size()) throw ZipRefusal(ZipFault::NoEnd, "");
  return records;
}

}  // namespace

ZipRefusal::ZipRefusal(ZipFault why, const std::string& name)
    : DiskRefusal(faultText(why, name)), fault(why), entry(name) {}

bool looksLikeZip(std::string_view bytes) {
  if (bytes.size() < 4) return false;
  const std::uint32_t signature = le32(bytes, 0);
  return signature == kLocalHeader || signature == kDirectoryEnd || signature == 0x08074b50;
}

std::vector<DiskEntry> readZipEntries(std::string_view zip, DiskBudget& budget) {
  const std::vector<Record> records = hasEnd(zip) ? directoryRecords(zip) : localRecords(zip);
  std::vector<DiskEntry> files;
  for (const Record& r : records) {
    budget.claimEntry(r.stored);
    refuseControlBytes(r.stored);
    // Folders, and what a Unix zip keeps as a symbolic link, hold no text.
    const bool fromUnix = r.madeBy >> 8 == 3;
    const unsigned type = r.attributes >> 16 & 0170000;
    if (r.stored.ends_with('/') || (fromUnix && type != 0 && type != 0100000)) continue;
    const std::string name = cleanPath(r.flags & 0x800 ? dosName(r.stored) : r.stored);
    if (r.flags & 1) throw ZipRefusal(ZipFault::Encrypted, name);
    if (r.method != 0 && r.method != 8) throw ZipRefusal(ZipFault::Method, name);
    const std::uint64_t local = r.local;
    if (local + 30 > zip.size() || le32(zip, local) != kLocalHeader)
      throw ZipRefusal(ZipFault::Damaged, name);
    const std::uint64_t start = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
    if (start + r.packed > zip.size()) throw ZipRefusal(ZipFault::Cut, "");
    budget.claimBytes(r.unpacked);
    if (budget.fileBytes() > kRatioFloor &&
        budget.fileBytes() > kMostUnpackedPerPacked * zip.size()) {
      throw DiskRefusal("it unpacks to more than " + std::to_string(kMostUnpackedPerPacked) +
                        " times its size, as an archive bomb does");
    }
    const std::string_view data = zip.substr(start, r.packed);
    std::string bytes;
    if (r.method == 0) {
      if (r.packed != r.unpacked) throw ZipRefusal(ZipFault::Damaged, name);
      bytes = std::string(data);
    } else {
      try {
        bytes = inflate(data, r.unpacked);
      } catch (const InflateTooLong&) {
        throw ZipRefusal(ZipFault::TooLong, name);
      } catch (const InflateDamage&) {
        throw ZipRefusal(ZipFault::Damaged, name);
      }
    }
    if (bytes.size() != r.unpacked || crc32(bytes) != r.crc)
      throw ZipRefusal(ZipFault::Damaged, name);
    files.push_back({name, std::move(bytes)});
  }
  return files;
}

bool isImage(std::string_view bytes) {
  const DiskKind kind = diskKindOf(bytes);
  return kind == DiskKind::FatImage || isImagingFormat(kind);
}

DiskFiles readZip(std::string_view zip) {
  return refusingWhenMemoryRunsOut([&] {
    DiskBudget budget;
    std::vector<DiskEntry> entries = readZipEntries(zip, budget);
    std::vector<DiskEntry> loose;
    const DiskEntry* image = nullptr;
    int images = 0;
    for (DiskEntry& entry : entries) {
      if (isImage(entry.bytes)) {
        if (++images == 1) image = &entry;
      } else {
        loose.push_back(std::move(entry));
      }
    }
    if (images != 1) return magazineFolder(std::move(loose));
    try {
      return readFloppyImage(image->bytes);
    } catch (const DiskRefusal& refusal) {
      throw DiskRefusal("its " + imageKindName(diskKindOf(image->bytes)) + " '" + image->path +
                        "': " + refusal.what());
    }
  });
}

}  // namespace brugnafo
