// The Teledisk, ImageDisk and CopyQM decoders against libdsk's dsktrans: every fixture, made at
// test time from the sample disks, decodes to the same raw image as dsktrans gives and to the
// image it was made from, and holds the folder's files; missing sectors refuse only the reads
// that need them.
// SPDX-License-Identifier: GPL-2.0-or-later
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

  const SectorImage sectors = decodeImagingFormat(c.variant.kind, image);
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
    testing::ImageDiskChange change{3, 1, 4, c.type};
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
