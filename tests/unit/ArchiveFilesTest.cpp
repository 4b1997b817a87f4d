// Archives made at test time with zip, 7z, lha and tar, read into memory; and the archives
// that are refused: a bomb, a path out of the archive, an encrypted entry, a cut archive.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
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

// A cpio archive in the newc format, written here (no tool that writes it is installed): each
// entry its inode, mode, link count and bytes.
struct CpioEntry {
  std::string name;
  unsigned inode, mode, links;
  std::string bytes;
};
std::string newcCpio(std::vector<CpioEntry> entries) {
  entries.push_back({"TRAILER!!!", 0, 0, 1, ""});
  std::string out;
  const auto pad = [&out] { out.append((4 - out.size() % 4) % 4, '\0'); };
  for (const CpioEntry& e : entries) {
    char header[111];
    std::snprintf(header, sizeof header,
                  "070701%08X%08X%08X%08X%08X%08X%08zX%08X%08X%08X%08X%08zX%08X", e.inode, e.mode,
                  0u, 0u, e.links, 0u, e.bytes.size(), 0u, 0u, 0u, 0u, e.name.size() + 1, 0u);
    out += header;
    out += e.name + '\0';
    pad();
    out += e.bytes;
    pad();
  }
  return out;
}

// Only an archive's regular files are the disk's: a hard link, a symbolic link and a fifo are
// no files of their own, whichever tool stored them. cpio's newc format keeps a linked file's
// bytes with its last link: they are the first name's.
TEST(ArchiveFilesTest, LinksAndDevicesHoldNoText) {
  ScratchDirectory dir;
  dir.write("00", "testo\r\n");
  fs::create_hard_link(dir.path() / "00", dir.path() / "01");
  fs::create_symlink("00", dir.path() / "02");
  testing::runTool({"mkfifo", "03"}, dir.path());
  testing::runTool({"tar", "-cf", "links.tar", "00", "01", "02", "03"}, dir.path());
  testing::runTool({"tar", "--format=pax", "-czf", "links.tgz", "00", "01", "02", "03"},
                   dir.path());
  testing::runTool({"zip", "-q", "-y", "links.zip", "00", "02"}, dir.path());
  const std::map<std::string, std::string> expected = {{"00", "testo\r\n"}};
  for (const char* archive : {"links.tar", "links.tgz", "links.zip"}) {
    EXPECT_EQ(asMap(readArchive(dir.read(archive))), expected) << archive;
  }
  const std::string cpio = newcCpio({{"00", 5, 0100644, 2, ""},
                                     {"01", 5, 0100644, 2, "testo\r\n"},
                                     {"02", 6, 0120777, 1, "00"},
                                     {"03", 7, 0010644, 1, ""}});
  EXPECT_EQ(asMap(readArchive(cpio)), expected) << "newc cpio";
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

// A zip cut in the central directory that follows its files is read from the start: every file
// has come whole. Cut in a file's bytes it is refused.
TEST(ArchiveFilesTest, AZipCutAfterItsFileDataIsReadWhole) {
  ScratchDirectory dir;
  const std::string whole =
      testing::fileBytes(testing::makeArchive(dir.path() / "whole.zip", kIssue10, "zip"));
  const std::size_t index = whole.find("PK\x01\x02");
  ASSERT_NE(index, std::string::npos);
  EXPECT_EQ(asMap(readArchive(whole.substr(0, index + 30))), testing::filesOf(kIssue10));
  EXPECT_EQ(refusalOf(whole.substr(0, index - 10)).rfind("the archive is damaged or cut short", 0),
            0u);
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
