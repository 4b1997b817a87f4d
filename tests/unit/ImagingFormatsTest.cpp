// The Teledisk, ImageDisk and CopyQM decoders against libdsk's dsktrans: every fixture, made at
// test time from the sample disks, decodes to the same raw image as dsktrans gives and to the
// image it was made from, and holds the folder's files; missing sectors refuse only the reads
// that need them.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "backends/disk/DiskContent.h"
#include "backends/disk/DiskRefusal.h"
#include "backends/disk/FloppyImage.h"
#include "backends/disk/ImagingFormats.h"
#include "tests/support/DiskFixtures.h"
#include "tests/support/ImagingFixtures.h"
#include "tests/support/ScratchDirectory.h"

namespace brugnafo {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

const fs::path kSampleDisks = fs::path(BRUGNAFO_SOURCE_DIR) / "disks";

std::map<std::string, std::string> asMap(const DiskFiles& files) {
  std::map<std::string, std::string> map;
  for (const DiskFile& f : files) map[f.name] = f.bytes;
  return map;
}

struct Variant {
  const char* name;
  DiskKind kind;
  const char* dsktransType;  // how dsktrans reads it back
  std::function<std::string(const std::string& raw)> make;
};

const Variant kVariants[] = {
    {"TelediskByDsktrans", DiskKind::Teledisk, "tele",
     [](auto& raw) { return testing::dsktransFrom(raw, "tele"); }},
    {"TelediskWithAComment", DiskKind::Teledisk, "tele",
     [](auto& raw) { return testing::dsktransFrom(raw, "tele", "Copia di prova"); }},
    {"TelediskPacked", DiskKind::Teledisk, "tele",
     [](auto& raw) { return testing::packedTeledisk(testing::dsktransFrom(raw, "tele")); }},
    {"TelediskOutOfOrder", DiskKind::Teledisk, "tele",
     [](auto& raw) { return testing::telediskOf(raw, true, 2); }},
    {"ImageDiskByDsktrans", DiskKind::ImageDisk, "imd",
     [](auto& raw) { return testing::dsktransFrom(raw, "imd"); }},
    {"ImageDiskWithAComment", DiskKind::ImageDisk, "imd",
     [](auto& raw) { return testing::dsktransFrom(raw, "imd", "Copia di prova"); }},
    {"ImageDiskOutOfOrderWithMaps", DiskKind::ImageDisk, "imd",
     [](auto& raw) { return testing::imageDiskOf(raw, "Dischetto di prova\r\n", true, 3, true); }},
    {"CopyQmByDsktrans", DiskKind::CopyQm, "copyqm",
     [](auto& raw) { return testing::dsktransFrom(raw, "copyqm"); }},
};

struct OracleCase {
  const char* edition;
  int kilobytes;
  Variant variant;
};

std::vector<OracleCase> oracleCases() {
  std::vector<OracleCase> cases;
  for (const char* edition : {"issue8", "issue10"}) {
    for (const int kilobytes : {360, 720, 1440}) {
      for (const Variant& v : kVariants) cases.push_back({edition, kilobytes, v});
    }
  }
  return cases;
}

class ImagingOracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(ImagingOracleTest, DecodesAsDsktransDoesAndHoldsTheFolder) {
  const OracleCase& c = GetParam();
  ScratchDirectory dir;
  const std::string raw = testing::fileBytes(
      testing::makeFatImage(dir.path() / "disk.img", kSampleDisks / c.edition, c.kilobytes));
  const std::string image = c.variant.make(raw);
  ASSERT_EQ(diskKindOf(image), c.variant.kind);

  SectorImage sectors = decodeImagingFormat(c.variant.kind, image);
  EXPECT_TRUE(sectors.complete());
  const std::string theirs = testing::dsktransRaw(image, c.variant.dsktransType);
  const std::string ours = sectors.rawBytes();
  EXPECT_EQ(ours.size(), theirs.size());
  EXPECT_TRUE(ours == theirs) << "differs from what dsktrans decodes";
  EXPECT_TRUE(ours == raw) << "differs from the image it was made from";
  EXPECT_EQ(asMap(readFloppyImage(image)), testing::filesOf(kSampleDisks / c.edition));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ImagingOracleTest, ::testing::ValuesIn(oracleCases()),
                         [](const auto& info) {
                           return std::string(info.param.edition) + "_" +
                                  std::to_string(info.param.kilobytes) + "_" +
                                  info.param.variant.name;
                         });

// The fixtures are what they claim: a comment in the file, runs kept as one byte, a packed body.
TEST(ImagingFixturesTest, AreWhatTheirNamesSay) {
  ScratchDirectory dir;
  const std::string raw = testing::fileBytes(
      testing::makeFatImage(dir.path() / "disk.img", kSampleDisks / "issue10", 1440));
  for (const char* type : {"imd", "tele"}) {
    EXPECT_NE(testing::dsktransFrom(raw, type, "Copia di prova").find("Copia di prova"),
              std::string::npos)
        << type;
  }
  const std::string imd = testing::dsktransFrom(raw, "imd");
  EXPECT_LT(imd.size(), raw.size() / 4) << "its blank sectors are kept as one byte each";
  const std::string packed = testing::packedTeledisk(testing::dsktransFrom(raw, "tele"));
  EXPECT_EQ(packed.substr(0, 2), "td");
  EXPECT_EQ(packed.find("BRUGNAFO"), std::string::npos) << "the records are packed";
}

// A sector the file lacks or marks unreadable refuses a read that covers it, saying which, and
// no other read.
TEST(SectorImageTest, AMissingOrUnreadableSectorRefusesOnlyTheReadsThatNeedIt) {
  ScratchDirectory dir;
  const std::string raw = testing::fileBytes(
      testing::makeFatImage(dir.path() / "disk.img", kSampleDisks / "issue10", 720));
  const struct {
    unsigned type;
    const char* complaint;
  } cases[] = {
      {0, "sector 4 of cylinder 3, head 1 is not on the image"},
      {5, "sector 4 of cylinder 3, head 1 is marked unreadable on the image"},
  };
  const std::uint64_t at = ((3 * 2 + 1) * 9 + 3) * 512;
  for (const auto& c : cases) {
    testing::SectorChange change{3, 1, 4, c.type};
    SectorImage sectors = decodeImagingFormat(
        DiskKind::ImageDisk, testing::imageDiskOf(raw, "", false, 1, false, change));
    EXPECT_FALSE(sectors.complete());
    std::string out;
    sectors.read(at - 512, 512, out);
    sectors.read(at + 512, 1024, out);
    EXPECT_TRUE(out == raw.substr(at - 512, 512) + raw.substr(at + 512, 1024));
    for (const std::uint64_t from : {at, at - 1, at + 511}) {
      try {
        sectors.read(from, 2, out);
        ADD_FAILURE() << "read at " << from << " was not refused";
      } catch (const DiskRefusal& refusal) {
        EXPECT_STREQ(refusal.what(), c.complaint);
      }
    }
  }
}

// The sector that holds the first cluster of the root entry `name` on a mkfs.fat image of
// 720 KB (two FATs of 3 sectors after one reserved, 112 root entries: data from sector 14).
testing::SectorChange sectorOfFile(const std::string& raw, const std::string& name, unsigned type) {
  for (std::size_t at = 7 * 512; at < 14 * 512; at += 32) {
    if (raw.compare(at, name.size(), name) != 0) continue;
    const unsigned cluster =
        static_cast<unsigned char>(raw[at + 26]) | static_cast<unsigned char>(raw[at + 27]) << 8;
    const unsigned lba = 14 + (cluster - 2) * 2;  // two sectors a cluster
    return {lba / 18, lba / 9 % 2, lba % 9 + 1, type};
  }
  throw std::runtime_error("no root entry " + name);
}

// A sector of a file that the image lacks or marks unreadable, in each way each format says
// so, refuses the disk naming the sector; never does the text read as zeros.
TEST(SectorImageTest, AFileOnASectorTheImageLacksIsRefusedNamingIt) {
  ScratchDirectory dir;
  const std::string raw = testing::fileBytes(
      testing::makeFatImage(dir.path() / "disk.img", kSampleDisks / "issue10", 720));
  const testing::SectorChange at = sectorOfFile(raw, "LETTERE", 0);
  const std::string sector = "sector " + std::to_string(at.number) + " of cylinder " +
                             std::to_string(at.cylinder) + ", head " + std::to_string(at.head);
  const auto changed = [&](unsigned type) {
    testing::SectorChange c = at;
    c.type = type;
    return c;
  };
  const struct {
    const char* name;
    std::string image;
    std::string complaint;
  } cases[] = {
      {"ImageDiskNoData", testing::imageDiskOf(raw, "", false, 1, false, changed(0)),
       sector + " is not on the image"},
      {"ImageDiskDataError", testing::imageDiskOf(raw, "", false, 1, false, changed(5)),
       sector + " is marked unreadable on the image"},
      {"TelediskLeftOutByDos", testing::telediskOf(raw, false, 1, "", 0, changed(0x10)),
       sector + " is not on the image"},
      {"TelediskNoDataFound", testing::telediskOf(raw, false, 1, "", 0, changed(0x20)),
       sector + " is marked unreadable on the image"},
      {"TelediskCrcErrorOnTheDisk", testing::telediskOf(raw, false, 1, "", 0, changed(0x02)),
       sector + " is marked unreadable on the image"},
  };
  for (const auto& c : cases) {
    try {
      readFloppyImage(c.image);
      ADD_FAILURE() << c.name << " was read";
    } catch (const DiskRefusal& refusal) {
      EXPECT_EQ(refusal.what(), c.complaint) << c.name;
    }
  }
}

// Where the CRC byte of sector `number` of cylinder `cylinder`, head `head` lies in a plain
// Teledisk file with no comment, found by walking its records.
std::size_t telediskCrcAt(const std::string& td, unsigned cylinder, unsigned head,
                          unsigned number) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(td[at]); };
  for (std::size_t at = 12; byte(at) != 0xFF;) {
    const unsigned count = byte(at);
    at += 4;
    for (unsigned n = 0; n < count; ++n, at += 6) {
      if (byte(at) == cylinder && byte(at + 1) == head && byte(at + 2) == number) return at + 5;
      if ((byte(at + 4) & 0x30) == 0) at += 2 + (byte(at + 6) | byte(at + 7) << 8);
    }
  }
  throw std::runtime_error("no such sector record");
}

// A sector's CRC is checked when a read first needs it: a wrong one on a file's sector refuses
// the disk naming the sector; on a sector no file uses it refuses only a read of that sector.
TEST(SectorImageTest, ATelediskSectorsCrcIsCheckedWhenItIsRead) {
  ScratchDirectory dir;
  const std::string raw = testing::fileBytes(
      testing::makeFatImage(dir.path() / "disk.img", kSampleDisks / "issue10", 720));
  const testing::SectorChange file = sectorOfFile(raw, "LETTERE", 0);
  const struct {
    const char* name;
    unsigned cylinder, head, number;
    bool fileNeedsIt;
  } cases[] = {
      {"FileSector", file.cylinder, file.head, file.number, true},
      {"UnusedLastSector", 79, 1, 9, false},
  };
  for (const auto& c : cases) {
    std::string image = testing::telediskOf(raw, false, 1);
    image[telediskCrcAt(image, c.cylinder, c.head, c.number)] ^= 0x5A;
    const std::string complaint = "the CRC of sector " + std::to_string(c.number) +
                                  " of cylinder " + std::to_string(c.cylinder) + ", head " +
                                  std::to_string(c.head) + " is wrong";
    try {
      const auto files = asMap(readFloppyImage(image));
      EXPECT_FALSE(c.fileNeedsIt) << c.name << " was read";
      EXPECT_EQ(files, testing::filesOf(kSampleDisks / "issue10")) << c.name;
    } catch (const DiskRefusal& refusal) {
      EXPECT_TRUE(c.fileNeedsIt) << c.name << ": " << refusal.what();
      EXPECT_EQ(refusal.what(), complaint) << c.name;
    }
    SectorImage sectors = decodeImagingFormat(DiskKind::Teledisk, image);
    const std::uint64_t at = ((c.cylinder * 2 + c.head) * 9 + c.number - 1) * 512;
    for (const std::uint64_t from : {at, at + 511}) {
      std::string out = "before";
      try {
        sectors.read(from, 1, out);
        ADD_FAILURE() << c.name << ": read at " << from << " was not refused";
      } catch (const DiskRefusal& refusal) {
        EXPECT_EQ(refusal.what(), complaint) << c.name;
        EXPECT_EQ(out, "before") << c.name << ": a refused read gives nothing";
      }
    }
  }
}

// A CopyQM file whose runs end before the disk does: what they cover is there, the rest is
// missing, and the first file that needs it refuses the disk.
TEST(SectorImageTest, ACopyQmCutBetweenTwoRunsLacksTheRest) {
  ScratchDirectory dir;
  const std::string raw = testing::fileBytes(
      testing::makeFatImage(dir.path() / "disk.img", kSampleDisks / "issue10", 720));
  const std::string cqm = testing::dsktransFrom(raw, "copyqm");
  // The first run that ends past the root folder (sector 14) ends the cut file.
  std::size_t at =
      133 + (static_cast<unsigned char>(cqm[0x6F]) | static_cast<unsigned char>(cqm[0x70]) << 8);
  for (std::size_t unpacked = 0; unpacked < 14 * 512;) {
    const auto run = static_cast<std::int16_t>(static_cast<unsigned char>(cqm[at]) |
                                               static_cast<unsigned char>(cqm[at + 1]) << 8);
    unpacked += run < 0 ? -run : run;
    at += 2 + (run < 0 ? 1 : run);
  }
  const std::string cut = cqm.substr(0, at);
  SectorImage sectors = decodeImagingFormat(DiskKind::CopyQm, cut);
  EXPECT_EQ(sectors.size(), raw.size());
  EXPECT_FALSE(sectors.complete());
  std::string root;
  sectors.read(0, 14 * 512, root);
  EXPECT_TRUE(root == raw.substr(0, 14 * 512));
  try {
    readFloppyImage(cut);
    ADD_FAILURE() << "the cut CopyQM file was read";
  } catch (const DiskRefusal& refusal) {
    EXPECT_THAT(refusal.what(), ::testing::EndsWith("is not on the image"));
  }
}

// A copy that leaves out the end of the disk, which no file uses: the disk has the size its
// boot sector gives, opens, and refuses only a read of what was left out.
TEST(SectorImageTest, ACopyWithoutTheUnusedEndOpensAsTheFolder) {
  ScratchDirectory dir;
  const std::string raw = testing::fileBytes(
      testing::makeFatImage(dir.path() / "disk.img", kSampleDisks / "issue8", 720));
  const std::string image = testing::telediskOf(raw, false, 1, "", 20);
  SectorImage sectors = decodeImagingFormat(DiskKind::Teledisk, image);
  EXPECT_EQ(sectors.size(), raw.size());
  EXPECT_EQ(asMap(readFloppyImage(image)), testing::filesOf(kSampleDisks / "issue8"));
  std::string out;
  sectors.read(20 * 18 * 512 - 512, 512, out);
  EXPECT_TRUE(out == raw.substr(20 * 18 * 512 - 512, 512));
  try {
    sectors.read(20 * 18 * 512, 512, out);
    ADD_FAILURE() << "a sector left out was read";
  } catch (const DiskRefusal& refusal) {
    EXPECT_STREQ(refusal.what(), "sector 1 of cylinder 20, head 0 is not on the image");
  }
}

}  // namespace
}  // namespace brugnafo
