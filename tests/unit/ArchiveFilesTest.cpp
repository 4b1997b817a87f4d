// Archives made at test time with zip, 7z, lha and tar, read into memory; and the archives
// that are refused: a bomb, a path out of the archive, an encrypted entry, a cut archive.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "backends/disk/DiskRefusal.h"
#include "backends/disk/native/ArchiveFiles.h"
#include "tests/support/DiskFixtures.h"
#include "tests/support/ScratchDirectory.h"

namespace brugnafo {
namespace {

using testing::ScratchDirectory;
namespace fs = std::filesystem;

const fs::path kSourceDir(BRUGNAFO_SOURCE_DIR);
const fs::path kIssue10 = kSourceDir / "disks" / "issue10";

std::map<std::string, std::string> asMap(const DiskFiles& files) {
  std::map<std::string, std::string> map;
  for (const DiskFile& f : files) map[f.name] = f.bytes;
  return map;
}

std::string refusalOf(const std::string& archive) {
  try {
    readArchive(archive);
  } catch (const DiskRefusal& refusal) {
    return refusal.what();
  }
  return "(read)";
}

TEST(ArchiveFilesTest, EachToolsArchiveHoldsTheFolder) {
  ScratchDirectory dir;
  const auto expected = testing::filesOf(kIssue10);
  for (const char* tool : {"zip", "7z", "lha"}) {
    for (const std::string prefix : {"", "RIVISTA"}) {
      const fs::path archive = testing::makeArchive(
          dir.path() / (std::string("a") + prefix + "." + tool), kIssue10, tool, prefix);
      EXPECT_EQ(asMap(readArchive(testing::fileBytes(archive))), expected) << tool << " " << prefix;
    }
  }
  testing::runTool({"tar", "-cJf", (dir.path() / "a.tar.xz").string(), "-C",
                    kIssue10.parent_path().string(), "issue10"});
  EXPECT_EQ(asMap(readArchive(testing::fileBytes(dir.path() / "a.tar.xz"))), expected);
}

TEST(ArchiveFilesTest, AZipOfOneImageOpensAsTheImage) {
  ScratchDirectory dir;
  testing::makeFatImage(dir.path() / "BRUGNA10.IMG", kIssue10, 1440);
  dir.write("FILE_ID.DIZ", "BRUGNAFO numero 10\r\n");
  testing::runTool({"zip", "-q", "disk.zip", "BRUGNA10.IMG", "FILE_ID.DIZ"}, dir.path());
  EXPECT_EQ(asMap(readArchive(testing::fileBytes(dir.path() / "disk.zip"))),
            testing::filesOf(kIssue10));
}

// Two images: neither is the disk; the loose files are, and the images are left out.
TEST(ArchiveFilesTest, AZipOfTwoImagesOpensAsItsLooseFiles) {
  ScratchDirectory dir;
  testing::makeFatImage(dir.path() / "DISCO1.IMG", kIssue10, 360);
  testing::makeFatImage(dir.path() / "DISCO2.IMG", kIssue10, 720);
  dir.write("LEGGIMI", "due dischetti\r\n");
  testing::runTool({"zip", "-q", "d.zip", "DISCO1.IMG", "LEGGIMI", "DISCO2.IMG"}, dir.path());
  const DiskFiles files = readArchive(dir.read("d.zip"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "LEGGIMI");
}

// An image counts whole against the bounds even where the rest of it is skipped unread.
TEST(ArchiveFilesTest, ImagesCountWholeAgainstTheBounds) {
  ScratchDirectory dir;
  std::vector<std::string> argv{"zip", "-q", "blank.zip"};
  for (int n = 0; n < 24; ++n) {
    const std::string name = "VUOTO" + std::to_string(n) + ".IMG";
    testing::runTool({"mkfs.fat", "-C", name, "2880"}, dir.path());
    argv.push_back(name);
  }
  // Random bytes the size of the images keep the ratio low, so the total is what counts.
  testing::runTool({"dd", "if=/dev/urandom", "of=RUMORE", "bs=1M", "count=2"}, dir.path());
  argv.push_back("RUMORE");
  testing::runTool(argv, dir.path());
  EXPECT_EQ(refusalOf(dir.read("blank.zip")), "it holds more than 64 MiB of files");
}

TEST(ArchiveFilesTest, HostileArchivesAreRefused) {
  ScratchDirectory dir;
  testing::runTool({"python3", (kSourceDir / "tests/support/zip-bomb").string(), "bomb.zip"},
                   dir.path());
  dir.write("00", "segreto\r\n");
  testing::runTool({"zip", "-q", "-P", "parola", "locked.zip", "00"}, dir.path());
  testing::runTool({"7z", "a", "-bd", "-pparola", "locked.7z", "00"}, dir.path());
  const std::string whole =
      testing::fileBytes(testing::makeArchive(dir.path() / "whole.zip", kIssue10, "zip"));
  const std::string whole7z =
      testing::fileBytes(testing::makeArchive(dir.path() / "whole.7z", kIssue10, "7z"));

  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.read("bomb.zip"), "it unpacks to more than 100 times its size, as an archive bomb does"},
      {testing::storedZip("../x", "fuori"), "the entry '../x' points outside the archive"},
      {testing::storedZip("a/../../x", "fuori"),
       "the entry 'a/../../x' points outside the archive"},
      {testing::storedZip("/etc/x", "fuori"), "the entry '/etc/x' has an absolute path"},
      {dir.read("locked.zip"), "the entry '00' is encrypted, and encrypted entries are not read"},
      {dir.read("locked.7z"), "the entry '00' is encrypted, and encrypted entries are not read"},
      {whole.substr(0, whole.size() / 2), "the archive is damaged or cut short"},
      {whole7z.substr(0, whole7z.size() / 2), "the archive is damaged or cut short"},
  };
  for (const auto& [archive, message] : cases) {
    EXPECT_EQ(refusalOf(archive).rfind(message, 0), 0u)
        << "wanted: " << message << "\ngot: " << refusalOf(archive);
  }
}

// Names that are no file name anywhere are refused in every format that can carry them; two
// entries of one name give the first, as on every other kind of disk.
TEST(ArchiveFilesTest, ControlBytesInANameAreRefusedAndTheFirstOfTwoNamesStands) {
  ScratchDirectory dir;
  const std::string python = R"(
import io, sys, tarfile, zipfile
kind, out = sys.argv[1], sys.argv[2]
entries = [(n.encode('latin-1').decode('unicode_escape'), d) for n, d in zip(sys.argv[3::2], sys.argv[4::2])]
if kind == 'zip':
    with zipfile.ZipFile(out, 'w') as z:
        for name, data in entries: z.writestr(name, data)
else:
    with tarfile.open(out, 'w', format=tarfile.GNU_FORMAT) as t:
        for name, data in entries:
            info = tarfile.TarInfo(name); info.size = len(data)
            t.addfile(info, io.BytesIO(data.encode()))
)";
  dir.write("make.py", python);
  const auto archive = [&](const std::string& kind, std::vector<std::string> entries) {
    std::vector<std::string> argv{"python3", "-W", "ignore", "make.py", kind, "a." + kind};
    argv.insert(argv.end(), entries.begin(), entries.end());
    testing::runTool(argv, dir.path());
    return dir.read("a." + kind);
  };
  for (const std::string kind : {"zip", "tar"}) {
    EXPECT_EQ(refusalOf(archive(kind, {"00", "x", "a\\nb", "y"})),
              "the entry 'a\nb' has control bytes in its name")
        << kind;
    EXPECT_EQ(refusalOf(archive(kind, {"R/\\x7f", "y"})),
              "the entry 'R/\x7f' has control bytes in its name")
        << kind;
    const DiskFiles files =
        readArchive(archive(kind, {"00", "primo", "UNO1", "u", "00", "secondo"}));
    EXPECT_EQ(asMap(files), (std::map<std::string, std::string>{{"00", "primo"}, {"UNO1", "u"}}))
        << kind;
    EXPECT_EQ(files.size(), 2u) << kind;
  }
}

// Past the floor, a ratio a magazine never reaches; under it, a blank image packs as well as it
// likes.
TEST(ArchiveFilesTest, TheRatioBoundSparesSmallDisksThatPackWell) {
  ScratchDirectory dir;
  testing::runTool({"mkfs.fat", "-C", "BLANK.IMG", "2880"}, dir.path());
  testing::runTool({"zip", "-q", "-9", "blank.zip", "BLANK.IMG"}, dir.path());
  const std::string blank = dir.read("blank.zip");
  ASSERT_GT(2949120 / blank.size(), kMostUnpackedPerPacked);
  EXPECT_TRUE(readArchive(blank).empty());

  dir.write("ZERI", std::string(kRatioFloor + 1, '\0'));
  testing::runTool({"zip", "-q", "-9", "zeri.zip", "ZERI"}, dir.path());
  EXPECT_EQ(refusalOf(dir.read("zeri.zip")),
            "it unpacks to more than 100 times its size, as an archive bomb does");
}

}  // namespace
}  // namespace brugnafo
