// The FAT12/16 image reader: geometry from the BPB or the disk's size, chains, folders, names.
// SPDX-License-Identifier: GPL-2.0-or-later
#include "backends/disk/FatImage.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "backends/disk/DiskBudget.h"
#include "backends/disk/DiskRefusal.h"
#include "platform/Cp437.h"

namespace brugnafo {
namespace {

unsigned byteAt(std::string_view s, std::uint64_t at) {
  return static_cast<unsigned char>(s[at]);
}
unsigned le16(std::string_view s, std::uint64_t at) {
  return byteAt(s, at) | byteAt(s, at + 1) << 8;
}
std::uint32_t le32(std::string_view s, std::uint64_t at) {
  return le16(s, at) | static_cast<std::uint32_t>(le16(s, at + 2)) << 16;
}
bool isPowerOfTwo(unsigned n) {
  return n != 0 && (n & (n - 1)) == 0;
}
std::string quoted(const std::string& name) {
  return "'" + name + "'";
}
// The characters that no name on a FAT disk holds, short or long, besides the separators.
bool isNoDosNameChar(char c) {
  return c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|';
}

// What the BPB says, or what a disk of a known size had before there were BPBs.
struct Geometry {
  // These defaults also serve the disks without a BPB: bpbLessGeometry leaves the sector size, the
  // reserved sectors and the number of FATs as they are here.
  unsigned bytesPerSector = 512;
  unsigned sectorsPerCluster = 1;
  unsigned reservedSectors = 1;
  unsigned fats = 2;
  unsigned rootEntries = 0;
  std::uint32_t totalSectors = 0;
  unsigned sectorsPerFat = 0;
  unsigned media = 0;
};

bool isMediaByte(unsigned media) {
  return media == 0xF0 || media >= 0xF8;
}

std::optional<Geometry> bpbGeometry(std::string_view image) {
  // The highest field read below ends at byte 35, but less than a whole sector is no boot sector
  // anyway.
  if (image.size() < 512) return std::nullopt;
  Geometry g;
  g.bytesPerSector = le16(image, 11);
  g.sectorsPerCluster = byteAt(image, 13);
  g.reservedSectors = le16(image, 14);
  g.fats = byteAt(image, 16);
  g.rootEntries = le16(image, 17);
  // The 16-bit count is zero when the disk has too many sectors for it, and the 32-bit field then
  // holds the number.
  g.totalSectors = le16(image, 19) != 0 ? le16(image, 19) : le32(image, 32);
  g.media = byteAt(image, 21);
  g.sectorsPerFat = le16(image, 22);
  // Boot code or random bytes can stand where a BPB would, so the fields must make sense together.
  // The checks also keep zero out of the later divisions by sector and cluster size. Failing them
  // is no error yet, since the disk may still match the table of older formats.
  const bool sound = isPowerOfTwo(g.bytesPerSector) && g.bytesPerSector >= 128 &&
                     g.bytesPerSector <= 4096 && isPowerOfTwo(g.sectorsPerCluster) &&
                     g.sectorsPerCluster <= 128 && g.reservedSectors >= 1 && g.fats >= 1 &&
                     g.fats <= 4 && g.rootEntries > 0 && g.totalSectors > 0 &&
                     isMediaByte(g.media) && g.sectorsPerFat > 0;
  if (!sound) return std::nullopt;
  return g;
}

// The disks of DOS 1 had no BPB: their size and the media byte that starts the FAT tell them.
std::optional<Geometry> bpbLessGeometry(std::string_view head, std::uint64_t size) {
  struct Known {
    std::uint64_t bytes;
    unsigned media, sectorsPerCluster, rootEntries, sectorsPerFat;
  };
  static constexpr Known kKnown[] = {
      {163840, 0xFE, 1, 64, 1},   // 160 KB, one side, 8 sectors a track
      {184320, 0xFC, 1, 64, 2},   // 180 KB, one side, 9 sectors a track
      {327680, 0xFF, 2, 112, 1},  // 320 KB, two sides, 8 sectors a track
      {368640, 0xFD, 2, 112, 2},  // 360 KB, two sides, 9 sectors a track
  };
  for (const Known& k : kKnown) {
    // The FAT follows the single 512-byte boot sector, so its first three bytes lie at 512 to 514:
    // the media byte and two bytes of FF. Size alone would accept a file that merely has the right
    // length.
    if (size != k.bytes || head.size() < 515 || byteAt(head, 512) != k.media ||
        byteAt(head, 513) != 0xFF || byteAt(head, 514) != 0xFF) {
      continue;
    }
    Geometry g;
    g.sectorsPerCluster = k.sectorsPerCluster;
    g.rootEntries = k.rootEntries;
    // For the 360 KB disk this is 368640 / 512 = 720 sectors.
    g.totalSectors = static_cast<std::uint32_t>(k.bytes / 512);
    g.sectorsPerFat = k.sectorsPerFat;
    g.media = k.media;
    return g;
  }
  return std::nullopt;
}

// Where everything lies, in bytes from the image's start.
struct Layout {
  std::uint64_t fatOffset = 0, fatBytes = 0, rootOffset = 0, rootBytes = 0, dataOffset = 0;
  std::uint64_t clusterBytes = 0, diskBytes = 0;
  std::uint32_t clusters = 0;
  bool fat16 = false;
  unsigned fats = 0, media = 0;
};

Layout layoutOf(const Geometry& g, std::uint64_t imageBytes) {
  const std::uint64_t sector = g.bytesPerSector;
  // The root folder takes whole sectors, so its size is rounded up. The 360 KB disk has 112
  // entries of 32 bytes, 3584 bytes or 7 sectors, and its data starts at sector 1 + 2 * 2 + 7 =
  // 12.
  const std::uint64_t rootSectors = (std::uint64_t{g.rootEntries} * 32 + sector - 1) / sector;
  const std::uint64_t dataSector =
      g.reservedSectors + std::uint64_t{g.fats} * g.sectorsPerFat + rootSectors;
  // This must come before the subtraction below, which is unsigned and would wrap to a huge count.
  if (dataSector >= g.totalSectors) {
    throw DiskRefusal("the BPB makes no sense: it leaves no room for files");
  }
  Layout l;
  // Sectors left over that do not fill a cluster are dropped. The 360 KB disk gets (720 - 12) / 2
  // = 354 clusters.
  l.clusters = static_cast<std::uint32_t>((g.totalSectors - dataSector) / g.sectorsPerCluster);
  if (l.clusters == 0) throw DiskRefusal("the BPB makes no sense: it leaves no room for files");
  if (l.clusters >= 65525) throw DiskRefusal("it is a FAT32 disk; only FAT12 and FAT16 are read");
  // The number of clusters alone decides the width of FAT entries: below 4085 they have 12 bits,
  // from there on 16. A type name in the boot sector plays no part.
  l.fat16 = l.clusters >= 4085;
  l.fatOffset = g.reservedSectors * sector;
  l.fatBytes = g.sectorsPerFat * sector;
  // Cluster numbers start at 2, and the FAT has entries 0 and 1 before them.
  const std::uint64_t entries = std::uint64_t{l.clusters} + 2;
  // This bound lets entry() read the FAT without a check of its own. With 354 clusters there are
  // 356 entries, needing 534 bytes in FAT12; the last, number 355, is read from bytes 532 and 533.
  if (l.fatBytes < (l.fat16 ? entries * 2 : (entries * 3 + 1) / 2)) {
    throw DiskRefusal("the BPB makes no sense: its FAT is too small for the disk");
  }
  l.rootOffset = l.fatOffset + std::uint64_t{g.fats} * l.fatBytes;
  l.rootBytes = std::uint64_t{g.rootEntries} * 32;
  l.dataOffset = dataSector * sector;
  l.clusterBytes = g.sectorsPerCluster * sector;
  l.diskBytes = std::uint64_t{g.totalSectors} * sector;
  l.fats = g.fats;
  l.media = g.media;
  // A longer image is accepted and its tail ignored. A shorter one is refused here, so the later
  // reads of folders and clusters stay inside the image.
  if (imageBytes < l.diskBytes) {
    throw DiskRefusal("the image is cut short: it has " + std::to_string(imageBytes) +
                      " bytes of the " + std::to_string(l.diskBytes) + " its boot sector gives");
  }
  return l;
}

Layout layoutOfImage(ImageBytes& image) {
  if (image.size() < 512) throw DiskRefusal("the image is too short to hold a boot sector");
  std::string head;
  // 1024 bytes cover the boot sector and the start of the FAT that bpbLessGeometry looks at.
  image.read(0, std::min<std::uint64_t>(image.size(), 1024), head);
  // A BPB that passes its checks is final: if layoutOf then refuses it, the table of older disks
  // is not tried.
  if (const auto g = bpbGeometry(head)) return layoutOf(*g, image.size());
  if (const auto g = bpbLessGeometry(head, image.size())) return layoutOf(*g, image.size());
  throw DiskRefusal("its boot sector holds no BPB that makes sense");
}

// The long name that the entries before a short entry spell (VFAT), gathered piece by piece.
// A name whose pieces are missing, out of order or made for another short entry is ignored,
// as DOS ignores it, and the short name stands.
class LongName {
 public:
  // Pieces stand on the disk in reverse, the last part of the name first. That first piece carries
  // the flag 0x40 and the highest number, so a name of 20 units arrives as 0x42 and then 0x01.
  void add(std::string_view e) {
    const unsigned sequence = byteAt(e, 0);
    const unsigned number = sequence & 0x1F;
    if ((sequence & 0x40) != 0) {
      // The flag starts a new name and drops whatever was gathered before it, even if that was
      // incomplete.
      pieces_.assign(number, {});
      checksum_ = byteAt(e, 13);
      next_ = number;
    }
    if (number == 0 || number != next_ || byteAt(e, 13) != checksum_) {
      // With next_ at 0, further pieces are ignored until one with the 0x40 flag starts afresh.
      pieces_.clear(), next_ = 0;
      return;
    }
    std::u16string& piece = pieces_[number - 1];
    // The 13 UTF-16 units are scattered around the attribute, type and checksum bytes at 11 to 13
    // and the cluster field at 26.
    for (const std::size_t at : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
      piece += static_cast<char16_t>(le16(e, at));
    }
    --next_;
  }

  // The long name in UTF-8 when it was gathered whole for short entry `e`, else "".
  std::string nameFor(std::string_view e, const std::string& where) const {
    if (pieces_.empty() || next_ != 0) return "";
    unsigned sum = 0;
    for (std::size_t i = 0; i < 11; ++i)
      sum = (((sum & 1) << 7) + (sum >> 1) + byteAt(e, i)) & 0xFF;
    if (sum != checksum_) return "";
    std::u16string units;
    for (const std::u16string& piece : pieces_) units += piece;
    if (const auto end = units.find(u'\0'); end != std::u16string::npos) units.resize(end);
    std::string name;
    for (std::size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
          units[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        return "";  // not UTF-16: the short name stands
      }
      if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == '/' || c == '\\') {
        throw DiskRefusal("a name in " + where + " holds control bytes or a path separator");
      }
      if (c < 0x80 && isNoDosNameChar(static_cast<char>(c))) {
        throw DiskRefusal("a name in " + where + " holds a character no DOS name takes");
      }
      appendUtf8(name, c);
    }
    return name == "." || name == ".." ? "" : name;
  }

 private:
  std::vector<std::u16string> pieces_;  // pieces_[0] holds the name's first 13 units
  unsigned checksum_ = 0;
  unsigned next_ = 0;  // the number of the piece that comes next; 0 when none is awaited
};

// Reads the image's folders and files through one of its FATs.
class FatWalk {
 public:
  FatWalk(ImageBytes& image, const Layout& layout, std::string fat, DiskBudget& budget)
      : image_(image),
        budget_(budget),
        l_(layout),
        fat_(std::move(fat)),
        owner_(std::size_t{layout.clusters} + 2, kNobody) {}

  // Meant for one call per object: the claims in owner_ remain afterwards and the files are moved
  // out.
  std::vector<DiskEntry> run() {
    // The low byte of entry 0 repeats the media byte in both FAT widths, which gives a cheap test
    // of this copy before any folder is read.
    if ((entry(0) & 0xFF) != l_.media) {
      throw DiskRefusal("the FAT makes no sense: it does not start with the media byte");
    }
    folders_.push_back({"", kNobody, 0});
    // Folders are read one after the other from a list, never by recursion, so a deep tree
    // cannot exhaust the stack.
    for (std::size_t next = 0; next < folders_.size(); ++next) readFolder(next);
    return std::move(files_);
  }

 private:
  static constexpr std::uint32_t kNobody = 0xFFFFFFFF;

  struct Folder {
    std::string path;       // "" for the root
    std::uint32_t parent;   // index in folders_, kNobody for the root
    std::uint32_t cluster;  // first cluster, 0 for the root
  };

  std::uint32_t entry(std::uint32_t n) const {
    if (l_.fat16) return le16(fat_, std::uint64_t{n} * 2);
    // FAT12 packs two entries into three bytes. With 03 40 00 at offset 3, entry 2 is 0x4003 &
    // 0xFFF = 3, and entry 3, read from offset 4, is 0x0040 >> 4 = 4.
    const unsigned pair = le16(fat_, n + n / 2);
    return (n & 1) != 0 ? pair >> 4 : pair & 0xFFF;
  }
  // A value from this mark upwards ends a chain. The cluster limits in layoutOf keep real cluster
  // numbers below both this mark and the bad-cluster mark.
  std::uint32_t endMark() const { return l_.fat16 ? 0xFFF8 : 0xFF8; }
  std::uint32_t badMark() const { return l_.fat16 ? 0xFFF7 : 0xFF7; }
  // With 354 clusters the valid numbers are 2 to 355.
  bool inDisk(std::uint32_t cluster) const { return cluster >= 2 && cluster <= l_.clusters + 1; }

  // Whether folder `folder` is `other` or lies inside it.
  bool isWithin(std::uint32_t folder, std::uint32_t other) const {
    // A folder is appended after its parent, so the parent indexes fall at each step and the climb
    // ends at the root.
    for (std::uint32_t f = folder; f != kNobody; f = folders_[f].parent) {
      if (f == other) return true;
    }
    return false;
  }

  // The clusters of the chain from `first`, claimed for owner `owner` (a folder's index, or a
  // file's number above the folders' range) named `what`. `container` is the folder the entry
  // stands in.
  std::vector<std::uint32_t> chain(std::uint32_t first, std::uint32_t owner,
                                   const std::string& what, std::uint32_t container) {
    std::vector<std::uint32_t> clusters;
    // The first cluster comes from a folder entry and is unchecked until here; it must be tested
    // before it indexes owner_.
    if (!inDisk(first)) {
      throw DiskRefusal("the entry " + quoted(what) + " points past the end of the disk");
    }
    // A cluster can be claimed once in the whole walk, which makes even a damaged chain end and
    // bounds the work by the size of the disk.
    for (std::uint32_t c = first;;) {
      const std::uint32_t held = owner_[c];
      if (held == owner) throw DiskRefusal("the FAT chain of " + quoted(what) + " loops");
      if (held != kNobody) {
        // A sub-folder that starts at a cluster of the folder around it, or of one further up, is
        // a cycle in the tree. Both owners must be folders, since isWithin uses them as indexes
        // into folders_. Other overlaps are reported as a shared cluster.
        if (owner < kFileOwners && held < kFileOwners && isWithin(container, held)) {
          throw DiskRefusal("the folder " + quoted(what) + " includes itself");
        }
        throw DiskRefusal(quoted(what) + " and " + quoted(ownerName(held)) + " share cluster " +
                          std::to_string(c));
      }
      owner_[c] = owner;
      clusters.push_back(c);
      const std::uint32_t next = entry(c);
      // The end must be tested before inDisk, which would reject the end marks as lying outside
      // the disk.
      if (next >= endMark()) break;
      if (next == 0) {
        throw DiskRefusal("the FAT chain of " + quoted(what) + " runs into a free cluster");
      }
      if (next == badMark()) {
        throw DiskRefusal("the FAT chain of " + quoted(what) + " runs into a bad cluster");
      }
      // This also catches the value 1, which is neither free nor a usable cluster.
      if (!inDisk(next)) {
        throw DiskRefusal("the FAT chain of " + quoted(what) + " runs past the end of the disk");
      }
      c = next;
    }
    return clusters;
  }

  std::string ownerName(std::uint32_t owner) const {
    if (owner < kFileOwners) return folders_[owner].path;
    // readFile appends its file before it follows the chain, so the index is valid even for the
    // file being read.
    return files_[owner - kFileOwners].path;
  }

  std::string folderBytes(std::uint32_t index) {
    const Folder folder = folders_[index];
    // On FAT12 and FAT16 the root has a fixed area before the data and no cluster chain.
    if (folder.parent == kNobody) {
      std::string root;
      image_.read(l_.rootOffset, l_.rootBytes, root);
      return root;
    }
    std::string bytes;
    // A folder's entry gives no usable size, so the length of its chain decides how much is read.
    // Each read appends to bytes.
    for (const std::uint32_t c : chain(folder.cluster, index, folder.path, folder.parent)) {
      image_.read(clusterOffset(c), l_.clusterBytes, bytes);
    }
    return bytes;
  }

  std::uint64_t clusterOffset(std::uint32_t cluster) const {
    // Cluster 2 is the first in the data area, hence the subtraction; chain has checked that the
    // number is at least 2.
    return l_.dataOffset + std::uint64_t{cluster - 2} * l_.clusterBytes;
  }

  void readFolder(std::uint32_t index) {
    const std::string bytes = folderBytes(index);
    const std::string where =
        folders_[index].path.empty() ? "the root folder" : quoted(folders_[index].path);
    LongName longName;
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
      const std::string_view e(bytes.data() + at, 32);
      const unsigned first = byteAt(e, 0);
      if (first == 0x00) break;  // no entry follows
      const unsigned attributes = byteAt(e, 11);
      if (first != 0xE5 && (attributes & 0x3F) == 0x0F) {
        longName.add(e);
        continue;
      }
      LongName held = std::exchange(longName, LongName{});
      if (first == 0xE5 || (attributes & 0x08) != 0) continue;  // deleted, volume label
      std::string name = nameOf(e, where);
      if (const std::string lfn = held.nameFor(e, where); !lfn.empty()) name = lfn;
      if (name == "." || name == "..") continue;
      const std::string path =
          folders_[index].path.empty() ? name : folders_[index].path + "/" + name;
      const std::uint32_t cluster = le16(e, 26);
      budget_.claimEntry(path);
      if ((attributes & 0x10) != 0) {
        if (cluster == 0) throw DiskRefusal("the folder " + quoted(path) + " includes itself");
        if (folders_.size() >= kFileOwners) throw DiskRefusal("the disk holds too many folders");
        folders_.push_back({path, index, cluster});
        continue;
      }
      readFile(path, cluster, le32(e, 28), index);
    }
  }

  void readFile(const std::string& path, std::uint32_t cluster, std::uint32_t size,
                std::uint32_t container) {
    const auto owner = static_cast<std::uint32_t>(kFileOwners + files_.size());
    files_.push_back({path, {}});
    if (cluster == 0) {
      if (size != 0) throw DiskRefusal("the entry " + quoted(path) + " has bytes but no cluster");
      return;
    }
    const std::vector<std::uint32_t> clusters = chain(cluster, owner, path, container);
    if (clusters.size() * l_.clusterBytes < size) {
      throw DiskRefusal("the entry " + quoted(path) + " is longer than its FAT chain");
    }
    budget_.claimBytes(size);
    std::string& bytes = files_.back().bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; bytes.size() < size; ++i) {
      const auto piece = std::min<std::uint64_t>(l_.clusterBytes, size - bytes.size());
      image_.read(clusterOffset(clusters[i]), piece, bytes);
    }
  }

  // The 8.3 name of entry `e`, in lower case where the entry's case bits ask for it.
  static std::string nameOf(std::string_view e, const std::string& where) {
    const auto part = [&](std::size_t from, std::size_t length, bool lower) {
      std::string text(e.substr(from, length));
      if (!text.empty() && from == 0 && static_cast<unsigned char>(text[0]) == 0x05) {
        text[0] = static_cast<char>(0xE5);  // a name that starts with the byte E5
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') {
          throw DiskRefusal("a name in " + where + " holds control bytes or a path separator");
        }
        if (isNoDosNameChar(c)) {
          throw DiskRefusal("a name in " + where + " holds a character no DOS name takes");
        }
        if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      return text;
    };
    const unsigned caseBits = byteAt(e, 12);
    std::string name = part(0, 8, (caseBits & 0x08) != 0);
    const std::string extension = part(8, 3, (caseBits & 0x10) != 0);
    if (name.empty()) throw DiskRefusal("an entry in " + where + " has no name");
    if (!extension.empty()) name += "." + extension;
    return name;
  }

  // Owners below this are folders, from it on files.
  static constexpr std::uint32_t kFileOwners = 0x80000000;

  ImageBytes& image_;
  DiskBudget& budget_;
  const Layout& l_;
  std::string fat_;  // the FAT it reads through
  // Indexed by cluster number: the folder or file that claimed the cluster, or kNobody while it is
  // unclaimed.
  std::vector<std::uint32_t> owner_;
  // Positions here serve as parent links and owner numbers, so folders are appended and neither
  // moved nor removed.
  std::vector<Folder> folders_;
  std::vector<DiskEntry> files_;
};

// The whole image held in memory.
class ImageInMemory final : public ImageBytes {
 public:
  // Keeps a view and copies nothing, so the caller's bytes must outlive this object.
  explicit ImageInMemory(std::string_view image) : image_(image) {}
  std::uint64_t size() const override { return image_.size(); }
  void read(std::uint64_t offset, std::uint64_t length, std::string& out) override {
    // Adds to what out already holds, as the joining of clusters requires.
    out.append(image_.substr(offset, length));
  }

 private:
  std::string_view image_;
};

}  // namespace

bool looksLikeFatImage(std::string_view head, std::uint64_t size) {
  // This looks only at the geometry, so an image accepted here can still be refused when its
  // layout, FAT or folders are read.
  return bpbGeometry(head).has_value() || bpbLessGeometry(head, size).has_value();
}

std::vector<DiskEntry> readFatEntries(ImageBytes& image, DiskBudget& budget) {
  const Layout layout = layoutOfImage(image);
  std::vector<std::string> fats(layout.fats);
  const auto fat = [&](unsigned n) -> const std::string& {
    if (fats[n].empty())
      image.read(layout.fatOffset + n * layout.fatBytes, layout.fatBytes, fats[n]);
    return fats[n];
  };
  // Each walk counts from what was claimed before it: a walk given up claims nothing.
  const auto walk = [&](unsigned n) {
    DiskBudget attempt = budget;
    std::vector<DiskEntry> entries = FatWalk(image, layout, fat(n), attempt).run();
    budget = attempt;
    return entries;
  };
  try {
    return walk(0);
  } catch (const DiskRefusal&) {
    // DOS keeps a second FAT for the day the first is damaged.
    for (unsigned n = 1; n < layout.fats; ++n) {
      if (fat(n) == fat(0)) continue;
      try {
        return walk(n);
      } catch (const DiskRefusal&) {
      }
    }
    throw;
  }
}

std::vector<DiskEntry> readFatEntries(ImageBytes& image) {
  DiskBudget budget;
  return readFatEntries(image, budget);
}

std::vector<DiskEntry> readFatEntries(std::string_view image) {
  // Lives until the walk returns, and the entries that come back hold their own bytes.
  ImageInMemory bytes(image);
  return readFatEntries(bytes);
}

DiskFiles readFatImage(ImageBytes& image, DiskBudget& budget) {
  return magazineFolder(readFatEntries(image, budget));
}

DiskFiles readFatImage(ImageBytes& image) {
  // Names lose their leading folders here, as magazineFolder keeps the files of a single folder.
  return magazineFolder(readFatEntries(image));
}

DiskFiles readFatImage(std::string_view image) {
  return magazineFolder(readFatEntries(image));
}

}  // namespace brugnafo
