// The FAT12/16 reader on images made by mkfs.fat and mcopy and on one written here, and its
// refusal of damaged images.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskRefusal.h"
#include "backends/disk/FatImage.h"
#include "tests/support/DiskFixtures.h"
#include "tests/support/ScratchDirectory.h"

namespace brugnafo {
namespace {

using testing::ScratchDirectory;
namespace fs = std::filesystem;

// The edition folders under here supply both what is written into each image and the expected
// names and bytes, so a test compares the reader's result with the very files that went in.
const fs::path kSampleDisks = fs::path(BRUGNAFO_SOURCE_DIR) / "disks";

// Keys the files by name, so comparing two results ignores the order in which the reader lists
// them.
std::map<std::string, std::string> asMap(const DiskFiles& files) {
  std::map<std::string, std::string> map;
  for (const DiskFile& f : files) map[f.name] = f.bytes;
  return map;
}

// Where a mkfs.fat image keeps its FATs and root folder, read from its BPB.
struct FatPlaces {
  // Assumes 512-byte sectors and two FATs. A 1440 KB disk with 1 reserved sector and 9 sectors per
  // FAT gives fat 512, fatBytes 4608 and root 512 + 9216 = 9728.
  explicit FatPlaces(const std::string& image)
      : fat(le16(image, 14) * 512), fatBytes(le16(image, 22) * 512), root(fat + 2 * fatBytes) {}
  // Both bytes go through unsigned char, since a plain char of 0x80 or above may be negative and
  // would spread its sign over the high byte.
  static std::size_t le16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
  }
  // The declaration order matters: members are initialised in this order, and root is computed
  // from the two before it.
  std::size_t fat, fatBytes, root;
};

// Sets FAT12 entry `n` to `value` in FAT number `copy`.
void setFat12(std::string& image, int copy, std::size_t n, unsigned value) {
  const FatPlaces p(image);
  testing::setFat12Entry(image, p.fat + copy * p.fatBytes, n, value);
}

// The offset of the root entry whose 8.3 name starts with `prefix`.
std::size_t rootEntry(const std::string& image, const std::string& prefix) {
  const FatPlaces p(image);
  // The raw entry holds the name in upper case, padded with spaces and without a dot, so the
  // prefix must be written that way. The range is the 224 entries of 32 bytes of a 1440 KB disk.
  for (std::size_t at = p.root; at < p.root + 224 * 32; at += 32) {
    if (image.compare(at, prefix.size(), prefix) == 0) return at;
  }
  // Throwing keeps a damage or a cluster lookup from working on some other entry's bytes.
  throw std::runtime_error("no root entry " + prefix);
}

std::size_t firstCluster(const std::string& image, const std::string& prefix) {
  // Bytes 26 and 27 of a directory entry hold the file's first cluster, low byte first.
  return FatPlaces::le16(image, rootEntry(image, prefix) + 26);
}

void setFirstCluster(std::string& image, const std::string& prefix, unsigned cluster) {
  const std::size_t at = rootEntry(image, prefix) + 26;
  image[at] = static_cast<char>(cluster & 0xFF), image[at + 1] = static_cast<char>(cluster >> 8);
}

// A FAT format as mkfs.fat makes it, the image then cut or grown to `clusters` data clusters
// (0: as made) with its BPB's sector count to match.
struct FatFormat {
  const char* name;
  int kilobytes;
  std::vector<std::string> options;
  std::size_t clusters = 0;
};

const FatFormat kFatFormats[] = {
    {"Floppy360KB", 360, {}},
    {"Floppy720KB", 720, {}},
    {"Floppy1440KB", 1440, {}},
    {"Floppy2880KB", 2880, {}},
    {"Fat16Of2880KB", 2880, {"-F", "16", "-s", "1"}},
    // The fewest clusters a FAT16 has, and the most a FAT12 has: the count alone tells them.
    {"Fat16Of4085Clusters", 2080, {"-F", "16", "-s", "1", "-r", "512"}, 4085},
    {"Fat12Of4084Clusters", 2070, {"-F", "12", "-s", "1", "-r", "512"}, 4084},
};

void setClusters(std::string& image, std::size_t clusters) {
  const std::size_t spc = static_cast<unsigned char>(image[13]);
  const std::size_t before = FatPlaces::le16(image, 14) + image[16] * FatPlaces::le16(image, 22) +
                             FatPlaces::le16(image, 17) * 32 / 512;
  const std::size_t sectors = before + clusters * spc;
  ASSERT_LT(sectors, 65536u);
  image.resize(sectors * 512, '\0');
  image[19] = static_cast<char>(sectors & 0xFF), image[20] = static_cast<char>(sectors >> 8);
}

class FatImageFormats : public ::testing::TestWithParam<FatFormat> {};

// Every size of floppy and both FATs at their boundary, both sample disks: the same names (in
// the case mcopy kept) and bytes.
TEST_P(FatImageFormats, ReadsTheSameFilesAsTheFolder) {
  const FatFormat& format = GetParam();
  ScratchDirectory dir;
  for (const char* edition : {"issue8", "issue10"}) {
    const fs::path image = testing::makeFatImage(dir.path() / "disk.img", kSampleDisks / edition,
                                                 format.kilobytes, "", format.options);
    std::string bytes = testing::fileBytes(image);
    if (format.clusters) setClusters(bytes, format.clusters);
    EXPECT_EQ(diskKindOf(bytes), DiskKind::FatImage);
    EXPECT_EQ(asMap(readFatImage(bytes)), testing::filesOf(kSampleDisks / edition)) << edition;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, FatImageFormats, ::testing::ValuesIn(kFatFormats),
                         [](const auto& info) { return std::string(info.param.name); });

class FatImageBpbLess : public ::testing::TestWithParam<testing::BpbLessGeometry> {};

// Every disk of DOS 1, told by its size and media byte alone.
TEST_P(FatImageBpbLess, ReadsADiskWithNoBpbBySizeAndMediaByte) {
  const auto& files = testing::filesOf(kSampleDisks / "issue8");
  const std::string image = testing::bpbLessImage(GetParam(), testing::shortEntriesOf(files));
  ASSERT_EQ(image.size(), GetParam().bytes);
  EXPECT_EQ(diskKindOf(image), DiskKind::FatImage);
  std::map<std::string, std::string> expected;
  for (const auto& [name, bytes] : files) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    expected[upper] = bytes;
  }
  EXPECT_EQ(asMap(readFatImage(image)), expected);
  // One byte more and the size no longer tells a disk of DOS 1.
  EXPECT_EQ(diskKindOf(image + '\0'), DiskKind::Unknown);
}

INSTANTIATE_TEST_SUITE_P(Geometries, FatImageBpbLess,
                         ::testing::ValuesIn(testing::kBpbLessGeometries),
                         [](const auto& info) { return std::string(info.param.name); });

// What a folder entry's own bytes say of its name: the case bits make the name, the extension
// or both lower case; an entry whose name starts with E5 was deleted and is no file.
TEST(FatImageTest, CaseBitsMakeNamesLowerCaseAndDeletedEntriesAreNoFiles) {
  const std::vector<testing::ShortEntry> entries = {
      {"LOWER   TXT", "both", 0x18},
      {"BASE    TXT", "name", 0x08},
      {"EXT     TXT", "ext", 0x10},
      {"\xE5"
       "ONE    TXT",
       std::string(3000, 'x')},
      {"PLAIN      ", "none"},
      {"\xE5"
       "TWO       ",
       ""},
  };
  const std::map<std::string, std::string> expected = {
      {"lower.txt", "both"}, {"base.TXT", "name"}, {"EXT.txt", "ext"}, {"PLAIN", "none"}};
  for (const auto& geometry : testing::kBpbLessGeometries) {
    EXPECT_EQ(asMap(readFatImage(testing::bpbLessImage(geometry, entries))), expected)
        << geometry.name;
  }
}

TEST(FatImageTest, FilesInOneSubFolderOpenAsThatFolder) {
  ScratchDirectory dir;
  const fs::path image =
      testing::makeFatImage(dir.path() / "d.img", kSampleDisks / "issue10", 1440, "RIVISTA");
  const std::string bytes = testing::fileBytes(image);
  const auto entries = readFatEntries(bytes);
  ASSERT_FALSE(entries.empty());
  // The entries keep their folder in the path, while readFatImage below gives bare names; rfind
  // from position 0 tests for the prefix alone.
  EXPECT_EQ(entries.front().path.rfind("RIVISTA/", 0), 0u) << entries.front().path;
  EXPECT_EQ(asMap(readFatImage(bytes)), testing::filesOf(kSampleDisks / "issue10"));

  // A file beside the folder: the root is the disk, and the folder's files are not on it.
  dir.write("LEGGIMI", "ciao");
  testing::runTool({"mcopy", "-i", image.string(), (dir.path() / "LEGGIMI").string(), "::/"});
  const DiskFiles root = readFatImage(testing::fileBytes(image));
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].name, "LEGGIMI");
  EXPECT_EQ(root[0].bytes, "ciao");
}

TEST(FatImageTest, TheSecondFatStandsInForADamagedFirst) {
  ScratchDirectory dir;
  std::string image = testing::fileBytes(
      testing::makeFatImage(dir.path() / "d.img", kSampleDisks / "issue10", 1440));
  const std::size_t cluster = firstCluster(image, "INDICE");
  // The entry names its own cluster as the next one, so this chain never reaches an end mark; the
  // full contents can only come from the intact second copy.
  setFat12(image, 0, cluster, static_cast<unsigned>(cluster));  // loops in the first FAT only
  EXPECT_EQ(asMap(readFatImage(image)), testing::filesOf(kSampleDisks / "issue10"));
}

// One way to spoil a good 1440 KB image, with a piece of the text its refusal must contain. The
// lambdas capture nothing, so they convert to the plain function pointer.
struct Damage {
  const char* name;
  void (*apply)(std::string& image);
  const char* message;
};

const Damage kDamages[] = {
    {"ChainLoops",
     [](std::string& image) {
       const std::size_t c = firstCluster(image, "INDICE");
       // With the file in consecutive clusters from c = 2, the chain runs 2, 3, 4, 5, 3 and so on.
       // Both copies are changed, as one good FAT would be enough to read the disk.
       for (int copy : {0, 1}) setFat12(image, copy, c + 3, static_cast<unsigned>(c + 1));
     },
     "the FAT chain of 'INDICE' loops"},
    {"ChainsCross",
     [](std::string& image) {
       const std::size_t c = firstCluster(image, "INDICE");
       // Both FATs stay intact here: LETTERE now starts at the third cluster of INDICE, so each
       // chain is sound alone and only comparing them shows the clash.
       setFirstCluster(image, "LETTERE", static_cast<unsigned>(c + 2));
     },
     "share cluster"},
    {"ClusterPastTheEnd",
     [](std::string& image) {
       const std::size_t c = firstCluster(image, "INDICE");
       // 0xF00 is 3840, while this disk's data clusters end at 2848. It also lies below the
       // reserved and end-of-chain values, so it counts as an ordinary link.
       for (int copy : {0, 1}) setFat12(image, copy, c, 0xF00);
     },
     "the FAT chain of 'INDICE' runs past the end of the disk"},
    {"FatOfZeros",
     [](std::string& image) {
       const FatPlaces p(image);
       // The replacement has the same length, so everything after the FATs keeps its offset and
       // only the missing media byte is at issue.
       image.replace(p.fat, 2 * p.fatBytes, std::string(2 * p.fatBytes, '\0'));
     },
     "the FAT makes no sense: it does not start with the media byte"},
    {"ChainRunsIntoAFreeCluster",
     [](std::string& image) {
       const std::size_t c = firstCluster(image, "INDICE");
       // A FAT entry of 0 marks a free cluster, so the link from c leads to a cluster that belongs
       // to no file.
       for (int copy : {0, 1}) setFat12(image, copy, c + 1, 0);
     },
     "the FAT chain of 'INDICE' runs into a free cluster"},
    {"Truncated", [](std::string& image) { image.resize(image.size() / 2); },
     "the image is cut short: it has 737280 bytes of the 1474560 its boot sector gives"},
    {"EntryPastTheEnd", [](std::string& image) { setFirstCluster(image, "LETTERE", 0xF00); },
     "the entry 'LETTERE' points past the end of the disk"},
    {"NameWithAControlByte",
     [](std::string& image) { image[rootEntry(image, "LETTERE") + 2] = '\x1b'; },
     "a name in the root folder holds control bytes or a path separator"},
    {"BpbOfNonsense", [](std::string& image) { image[11] = 0, image[12] = 0; },  // 0 bytes a sector
     "its boot sector holds no BPB that makes sense"},
    {"FileLongerThanItsChain",
     [](std::string& image) {
       // The size is four bytes from offset 28, low byte first, so its third byte counts units of
       // 65536.
       const std::size_t at = rootEntry(image, "LETTERE") + 28;
       image[at + 2] = 1;  // 64 KiB more
     },
     "the entry 'LETTERE' is longer than its FAT chain"},
};

class FatImageDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(FatImageDamage, IsRefusedSayingWhatIsWrong) {
  ScratchDirectory dir;
  std::string image = testing::fileBytes(
      testing::makeFatImage(dir.path() / "d.img", kSampleDisks / "issue10", 1440));
  GetParam().apply(image);
  // Damage must not change the kind: the image still goes to the FAT reader, which can then say
  // what is wrong with it.
  EXPECT_EQ(diskKindOf(image), DiskKind::FatImage);
  try {
    // Only a DiskRefusal counts as the expected outcome; another exception type leaves the test
    // body and fails it.
    readFatImage(image);
    ADD_FAILURE() << "the damaged image was read";
  } catch (const DiskRefusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find(GetParam().message), std::string::npos)
        << refusal.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Images, FatImageDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder whose entry points at its own parent, and one that points at the root.
TEST(FatImageTest, AFolderThatIncludesItselfIsRefused) {
  ScratchDirectory dir;
  const fs::path path = dir.path() / "d.img";
  testing::makeFatImage(path, kSampleDisks / "issue8", 720, "SUB");
  testing::runTool({"mmd", "-i", path.string(), "::/SUB/INNER"});
  const std::string clean = testing::fileBytes(path);
  const std::size_t sub = firstCluster(clean, "SUB");
  // One boot sector, two FATs of 3 sectors and a root of 7 put cluster 2 at sector 14, byte 7168;
  // each cluster after it is 1024 bytes further on.
  const std::size_t subData = 512 * (1 + 2 * 3 + 7) + (sub - 2) * 1024;  // 720 KB geometry
  // Directory entries are 32 bytes apart, so stepping from the folder's first entry finds INNER
  // past the dot entries and the magazine's files.
  std::size_t inner = subData;
  while (clean.compare(inner, 5, "INNER") != 0) inner += 32;
  // Cluster 0 stands for the root in a folder entry, so both targets lead back to a folder already
  // being read. Each starts from a fresh copy of the clean image.
  for (const unsigned target : {static_cast<unsigned>(sub), 0u}) {
    std::string image = clean;
    image[inner + 26] = static_cast<char>(target & 0xFF);
    image[inner + 27] = static_cast<char>(target >> 8);
    try {
      readFatEntries(image);
      ADD_FAILURE() << "read a folder inside itself, cluster " << target;
    } catch (const DiskRefusal& refusal) {
      EXPECT_STREQ(refusal.what(), "the folder 'SUB/INNER' includes itself");
    }
  }
}

TEST(DiskContentTest, TellsTheKindByContentAlone) {
  ScratchDirectory dir;
  const fs::path folder = kSampleDisks / "issue8";
  for (const char* tool : {"zip", "7z", "lha"}) {
    const std::string archive = testing::fileBytes(
        testing::makeArchive(dir.path() / (std::string("a.") + tool), folder, tool));
    EXPECT_EQ(diskKindOf(archive), DiskKind::Archive) << tool;
  }
  EXPECT_EQ(diskKindOf(testing::fileBytes(folder / "UNO1")), DiskKind::Unknown);
  EXPECT_EQ(diskKindOf(""), DiskKind::Unknown);
  // The exact size of a 1440 KB floppy is not enough without a boot sector or media byte to go
  // with it.
  EXPECT_EQ(diskKindOf(std::string(1474560, '\0')), DiskKind::Unknown);
}

TEST(DiskContentTest, TheMagazineFolderIsTheOneThatHoldsEveryFile) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {{"00", "UNO1"}, {"00", "UNO1"}},
      {{"R/00", "R/UNO1"}, {"00", "UNO1"}},
      {{"A/B/00", "A/B/UNO1"}, {"00", "UNO1"}},
      {{"R/00", "S/UNO1"}, {}},
      {{"00", "R/UNO1"}, {"00"}},
      {{"A/00", "A/B/UNO1"}, {"00"}},
      {{"R/00"}, {"00"}},
      {{}, {}},
      // Of two files spelt alike the first stands; case makes them two.
      {{"00", "UNO1", "00"}, {"00", "UNO1"}},
      {{"R/00", "R//00", "R/uno1", "R/UNO1"}, {"00", "uno1", "UNO1"}},
  };
  for (const Case& c : cases) {
    std::vector<DiskEntry> entries;
    for (std::size_t i = 0; i < c.paths.size(); ++i)
      entries.push_back({c.paths[i], "entry " + std::to_string(i)});
    std::vector<std::string> names;
    for (const DiskFile& f : magazineFolder(entries)) {
      names.push_back(f.name);
      if (f.name == "00") {
        EXPECT_EQ(f.bytes, "entry 0") << "the first 00 stands";
      }
    }
    EXPECT_EQ(names, c.names) << (c.paths.empty() ? "none" : c.paths.front());
  }
}

}  // namespace
}  // namespace brugnafo
