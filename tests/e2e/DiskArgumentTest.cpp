// The real binaries on every kind of disk: FAT images of each floppy size, raw and as Teledisk,
// ImageDisk and CopyQM images, one with no BPB, zip, 7z and lha archives and zips of images,
// each showing the title and texts A and C exactly as the folder does and left as it was; and the
// damaged or hostile disks they refuse.
// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/EditionBinaries.h"
#include "tests/e2e/PtyTerminal.h"
#include "tests/e2e/RunWithoutTerminal.h"
#include "tests/support/DiskFixtures.h"
#include "tests/support/ImagingFixtures.h"

namespace brugnafo::e2e {
namespace {

namespace fs = std::filesystem;
namespace fixtures = brugnafo::testing;

// Root from which the sample disks under disks/ and the helper scripts under tests/support are
// reached, whatever folder the tests are run from.
const fs::path kSourceDir(BRUGNAFO_SOURCE_DIR);

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, Clang through __has_feature. The Clang check is
// nested, not joined with &&, because a preprocessor that lacks __has_feature could not parse the
// call. The constant decides whether a test may run the program under an address space limit.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

fs::path sampleDisk(const EditionBinary& edition) {
  return kSourceDir / "disks" / edition.name;
}

// The file of contents entry A in each edition.
std::string fileOfLetterA(const EditionBinary& edition) {
  return std::string(edition.name) == "issue8" ? "UNO1" : "LETTERE";
}

using Screen = std::vector<ShownCell>;

// Copies the 25 by 80 screen row by row into 2000 cells, turning one-based rows and columns into a
// flat index: row 2 column 1 lands at index 80. expectSameScreen undoes this arithmetic to name a
// place, so the order and the width of 80 must stay the same in both.
Screen screenOf(const PtyTerminal& terminal) {
  Screen screen;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) screen.push_back(terminal.cell(row, column));
  }
  return screen;
}

// Cell by cell: glyph, colours and blink; the first difference is reported.
void expectSameScreen(const Screen& shown, const Screen& folder, const std::string& what) {
  // Guards the indexing of `folder` below. A failed ASSERT leaves this helper, not the test that
  // called it, so the caller still compares its other screens.
  ASSERT_EQ(shown.size(), folder.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const ShownCell& a = shown[i];
    const ShownCell& b = folder[i];
    // Colours go through libvterm's own comparison because a VTermColor is a tagged union: it
    // compares the kind of colour as well as the value, where a comparison of raw bytes could trip
    // on unused ones.
    const bool same = a.glyph == b.glyph && a.blink == b.blink &&
                      vterm_color_is_equal(&a.foreground, &b.foreground) &&
                      vterm_color_is_equal(&a.background, &b.background);
    // Stops at the first difference, so a screen shifted by one line gives one failure and not
    // hundreds. Index 165 is reported as row 3 column 6: 165 / 80 + 1 and 165 % 80 + 1.
    if (!same) {
      ADD_FAILURE() << what << ": row " << i / 80 + 1 << " column " << i % 80 + 1 << " differs";
      return;
    }
  }
}

// The three screens kept from one run; the opening text and the menu are waited for on the way but
// not kept.
struct Journey {
  Screen title, textA, textC;
};

// Starts `edition` on `disk`, takes the title screen, goes to text A through the opening text
// and the menu, takes it, then text C, and ends with Esc.
Journey travel(const EditionBinary& edition, const fs::path& disk, const fs::path& start) {
  // The checks here are EXPECT and not ASSERT because ASSERT needs a function that returns void. A
  // wait that fails is therefore recorded and the journey goes on, so later failures of the same
  // run may only follow from the first.
  Journey journey;
  PtyTerminal terminal;
  terminal.start(edition.path, start, {disk.string()});
  // The awaited text tells which screen has come up; the idle wait then lets the rest of it
  // arrive. Each capture in this function has both before it, as a screen copied on the text alone
  // could be half drawn.
  EXPECT_TRUE(terminal.waitForText(25, edition.promptColumn, edition.titlePrompt));
  EXPECT_TRUE(terminal.waitIdle());
  journey.title = screenOf(terminal);
  terminal.typeText("x");
  // The opening text is only passed through, so its top line is enough and no idle wait is needed.
  EXPECT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  terminal.pressKey(VTERM_KEY_END);
  EXPECT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  terminal.typeText("a");
  EXPECT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  EXPECT_TRUE(terminal.waitIdle());
  journey.textA = screenOf(terminal);
  terminal.pressKey(VTERM_KEY_END);
  // This wait cannot be dropped: the opening text, text A and text C are all recognised by the
  // same top line, so without the menu in between the next wait could be met by the text still on
  // the screen, and text A be taken for text C.
  EXPECT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  terminal.typeText("c");
  EXPECT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
  EXPECT_TRUE(terminal.waitIdle());
  journey.textC = screenOf(terminal);
  terminal.pressKey(VTERM_KEY_END);
  EXPECT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
  terminal.pressKey(VTERM_KEY_ESCAPE);
  const auto status = terminal.waitExit();
  // The status is tested for presence first, then for a normal exit, and only then for its code,
  // since WEXITSTATUS means nothing for a process ended by a signal. A run that does not end,
  // crashes or returns another code fails here.
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  return journey;
}

// One way to put the sample files on a disk. The name ends up in the name of a test, so it must be
// unique in the list and made of letters, digits or underscores, as GoogleTest demands.
struct DiskKindCase {
  const char* name;
  // Makes the disk in `dir` from the sample folder and returns its path.
  std::function<fs::path(const fs::path& dir, const fs::path& folder)> make;
};

// Built at the first call and kept for the whole run, so the returned reference stays valid. The
// plain FAT images use four different extensions, and what `make` returns is the path handed to
// the program, not necessarily the only file it wrote on the way.
const std::vector<DiskKindCase>& diskKinds() {
  static const std::vector<DiskKindCase> kinds = {
      {"Image360", [](auto& d, auto& f) { return fixtures::makeFatImage(d / "d.img", f, 360); }},
      {"Image720", [](auto& d, auto& f) { return fixtures::makeFatImage(d / "d.ima", f, 720); }},
      {"Image1440", [](auto& d, auto& f) { return fixtures::makeFatImage(d / "d.dsk", f, 1440); }},
      {"Image2880", [](auto& d, auto& f) { return fixtures::makeFatImage(d / "d.vfd", f, 2880); }},
      {"Zip", [](auto& d, auto& f) { return fixtures::makeArchive(d / "d.zip", f, "zip"); }},
      {"SevenZip", [](auto& d, auto& f) { return fixtures::makeArchive(d / "d.7z", f, "7z"); }},
      {"Lha", [](auto& d, auto& f) { return fixtures::makeArchive(d / "d.lzh", f, "lha"); }},
      {"ZipInAFolder",
       [](auto& d, auto& f) { return fixtures::makeArchive(d / "d.zip", f, "zip", "RIVISTA"); }},
      {"ZipOfAnImage",
       [](auto& d, auto& f) {
         // zip's -m deletes the image once it is in the archive, so the folder is left with d.zip
         // alone. Running the tool inside `d` with bare names keeps folders out of the entry's
         // name.
         fixtures::makeFatImage(d / "DISCO.IMG", f, 1440);
         fixtures::runTool({"zip", "-q", "-m", "d.zip", "DISCO.IMG"}, d);
         return d / "d.zip";
       }},
      {"Teledisk360",
       [](auto& d, auto& f) { return fixtures::makeImagingImage(d / "d.td0", f, 360, "tele"); }},
      {"Teledisk720",
       [](auto& d, auto& f) { return fixtures::makeImagingImage(d / "d.td0", f, 720, "tele"); }},
      {"Teledisk1440",
       [](auto& d, auto& f) { return fixtures::makeImagingImage(d / "d.td0", f, 1440, "tele"); }},
      {"PackedTeledisk1440",
       [](auto& d, auto& f) {
         // Packing needs the bytes of a plain Teledisk image, so one is made under another name,
         // read back and packed into d.td0, then removed so that just the packed one stays beside
         // it.
         const fs::path plain = fixtures::makeImagingImage(d / "plain.td0", f, 1440, "tele");
         fixtures::writeBytes(d / "d.td0", fixtures::packedTeledisk(fixtures::fileBytes(plain)));
         fs::remove(plain);
         return d / "d.td0";
       }},
      {"ImageDisk360",
       [](auto& d, auto& f) { return fixtures::makeImagingImage(d / "d.imd", f, 360, "imd"); }},
      {"ImageDisk720",
       [](auto& d, auto& f) { return fixtures::makeImagingImage(d / "d.imd", f, 720, "imd"); }},
      {"ImageDisk1440",
       [](auto& d, auto& f) { return fixtures::makeImagingImage(d / "d.imd", f, 1440, "imd"); }},
      {"CopyQm360",
       [](auto& d, auto& f) { return fixtures::makeImagingImage(d / "d.cqm", f, 360, "copyqm"); }},
      {"CopyQm720",
       [](auto& d, auto& f) { return fixtures::makeImagingImage(d / "d.cqm", f, 720, "copyqm"); }},
      {"CopyQm1440",
       [](auto& d, auto& f) { return fixtures::makeImagingImage(d / "d.cqm", f, 1440, "copyqm"); }},
      {"ZipOfATeledisk",
       [](auto& d, auto& f) {
         fixtures::makeImagingImage(d / "DISCO.TD0", f, 720, "tele");
         fixtures::runTool({"zip", "-q", "-m", "d.zip", "DISCO.TD0"}, d);
         return d / "d.zip";
       }},
      {"SevenZipOfAnImageDisk",
       [](auto& d, auto& f) {
         fixtures::makeImagingImage(d / "DISCO.IMD", f, 1440, "imd");
         // Unlike zip with -m, 7z's plain `a` command leaves its input in place, so the image is
         // removed by hand on the next line.
         fixtures::runTool({"7z", "a", "-bd", "d.7z", "DISCO.IMD"}, d);
         fs::remove(d / "DISCO.IMD");
         return d / "d.7z";
       }},
      // Named as a text file: the kind is told by content, never by the name.
      {"ImageNamedAsText",
       [](auto& d, auto& f) { return fixtures::makeFatImage(d / "leggimi.txt", f, 720); }},
  };
  return kinds;
}

// Edition and kind are held by value, so a test's parameter does not depend on the lists it was
// built from.
struct DiskCase {
  EditionBinary edition;
  DiskKindCase kind;
};

// Pairs every edition with every kind of disk, so a kind added to diskKinds is tried on each
// edition with no other change.
std::vector<DiskCase> diskCases() {
  std::vector<DiskCase> cases;
  for (const EditionBinary& edition : kEditionBinaries) {
    for (const DiskKindCase& kind : diskKinds()) cases.push_back({edition, kind});
  }
  return cases;
}

// Holds nothing of its own: it ties the parameter type to the suite.
class DiskKindTest : public ::testing::TestWithParam<DiskCase> {};

// The folder is the reference: the program runs first on a plain copy of the sample files, then on
// the disk made from them, and the screens must agree. No expected screens are stored, so a change
// in how the program draws does not break this test as long as both runs draw alike.
TEST_P(DiskKindTest, ShowsTheTitleAndTextsAAndCAsTheFolderDoesAndLeavesTheDiskAsItWas) {
  const EditionBinary& edition = GetParam().edition;
  ScratchDirectory root;
  const fs::path folder = root.path() / "cartella";
  const fs::path disks = root.path() / "dischi";
  const fs::path start = root.path() / "avvio";
  fs::create_directories(folder);
  fs::create_directories(disks);
  fs::create_directories(start);
  // The run on a folder gets a copy under the scratch root, so whatever the program may write
  // there stays out of the source tree.
  for (const auto& [name, bytes] : fixtures::filesOf(sampleDisk(edition))) {
    fixtures::writeBytes(folder / name, bytes);
  }
  const fs::path disk = GetParam().kind.make(disks, sampleDisk(edition));
  // Bytes and names are taken after `make`, which may create and remove files of its own, and
  // before the program first sees the disk; taken earlier or later they would prove nothing.
  const std::string before = fixtures::fileBytes(disk);
  const auto namesBefore = fixtures::namesOf(disks);

  const Journey fromFolder = travel(edition, folder, start);
  const Journey fromDisk = travel(edition, disk, start);
  expectSameScreen(fromDisk.title, fromFolder.title, "title screen");
  expectSameScreen(fromDisk.textA, fromFolder.textA, "text A");
  expectSameScreen(fromDisk.textC, fromFolder.textC, "text C");

  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both images, megabytes of binary,
  // when they differ.
  EXPECT_TRUE(fixtures::fileBytes(disk) == before) << "the disk was changed";
  // Catches files left beside the disk, such as an unpacked copy; the next check does the same for
  // the folder both runs were started with.
  EXPECT_EQ(fixtures::namesOf(disks), namesBefore);
  EXPECT_TRUE(fs::is_empty(start));
}

INSTANTIATE_TEST_SUITE_P(Disks, DiskKindTest, ::testing::ValuesIn(diskCases()),
                         [](const auto& info) {
                           // Gives names such as issue8_Image360, which can be picked with a test
                           // filter.
                           return std::string(info.param.edition.name) + "_" + info.param.kind.name;
                         });

// A BPB-less 160 KB disk of issue 8 (issue 10 does not fit on one): its names are upper case,
// found as DOS finds them.
TEST(DiskWithNoBpbTest, OpensAsTheFolderDoes) {
  // Takes the first edition of the table to be issue 8, the one whose files fit on 160 KB;
  // reordering the table would break this test.
  const EditionBinary& edition = kEditionBinaries[0];
  ScratchDirectory root;
  fs::create_directories(root.path() / "cartella");
  for (const auto& [name, bytes] : fixtures::filesOf(sampleDisk(edition))) {
    fixtures::writeBytes(root.path() / "cartella" / name, bytes);
  }
  const fs::path disk = root.path() / "dos1.img";
  fixtures::writeBytes(disk, fixtures::bpbLess160Image(sampleDisk(edition)));
  const std::string before = fixtures::fileBytes(disk);
  const Journey fromFolder = travel(edition, root.path() / "cartella", root.path());
  const Journey fromDisk = travel(edition, disk, root.path());
  expectSameScreen(fromDisk.title, fromFolder.title, "title screen");
  expectSameScreen(fromDisk.textA, fromFolder.textA, "text A");
  expectSameScreen(fromDisk.textC, fromFolder.textC, "text C");
  EXPECT_TRUE(fixtures::fileBytes(disk) == before);
}

// A text missing from an image of each kind: the notice as on a folder, the probe's empty file in
// memory only, and the image byte for byte as it was.
TEST(DiskProbeTest, AMissingTextIsProbedInMemoryOnly) {
  // The same walk as in `travel` up to the menu, but with ASSERT, as a disk that never reaches the
  // menu has nothing further to show.
  const EditionBinary& edition = issue10();
  ScratchDirectory root;
  const fs::path folder = root.path() / "senza";
  fs::create_directories(folder);
  for (const auto& [name, bytes] : fixtures::filesOf(sampleDisk(edition))) {
    // The sample disk is copied without the file behind entry A, and every image below is made
    // from this reduced folder.
    if (name != fileOfLetterA(edition)) fixtures::writeBytes(folder / name, bytes);
  }
  const fs::path disks = root.path() / "dischi";
  fs::create_directories(disks);
  for (const fs::path& disk :
       {fixtures::makeFatImage(disks / "d.img", folder, 1440),
        fixtures::makeArchive(disks / "d.zip", folder, "zip"),
        fixtures::makeImagingImage(disks / "d.td0", folder, 1440, "tele"),
        fixtures::makeImagingImage(disks / "d.imd", folder, 720, "imd"),
        fixtures::makeImagingImage(disks / "d.cqm", folder, 360, "copyqm")}) {
    // All five images exist before the first round, because the braced list is built whole before
    // the loop starts. The list of names after the loop thus covers every run at once.
    const std::string before = fixtures::fileBytes(disk);
    PtyTerminal terminal;
    terminal.start(edition.path, root.path(), {disk.string()});
    ASSERT_TRUE(terminal.waitForText(25, edition.promptColumn, edition.titlePrompt));
    terminal.typeText("x");
    ASSERT_TRUE(terminal.waitForText(1, 1, kViewerTopLine));
    terminal.pressKey(VTERM_KEY_END);
    ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
    // Asked for twice: the first probe must leave nothing behind that makes the text count as
    // present, so the notice has to come up again the second time.
    for (int probe = 0; probe < 2; ++probe) {
      terminal.typeText("a");
      ASSERT_TRUE(terminal.waitForText(15, 30, edition.missingFilePrompt)) << disk;
      // A key answers the notice and must lead back to the menu, from which the next round or the
      // closing Esc starts.
      terminal.typeText(" ");
      ASSERT_TRUE(terminal.waitForText(1, 2, kMenuTopLine));
    }
    terminal.pressKey(VTERM_KEY_ESCAPE);
    const auto status = terminal.waitExit();
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_TRUE(fixtures::fileBytes(disk) == before) << disk;
  }
  // An exact list, so a file added, renamed or lost by any of the five runs fails.
  EXPECT_EQ(fixtures::namesOf(disks),
            (std::vector<std::string>{"d.cqm", "d.imd", "d.img", "d.td0", "d.zip"}));
  // The scratch root is the folder the program was started with, another place where the probe's
  // empty file could have landed.
  EXPECT_FALSE(fs::exists(root.path() / fileOfLetterA(edition)));
}

// The 1.44 MB geometry mkfs.fat writes: FATs of 9 sectors after one reserved, 224 root entries.
constexpr std::size_t kFat1 = 512, kFat2 = 10 * 512, kRoot = 19 * 512;

// Steps through the 32-byte entries of the root folder and returns the offset of the first whose
// name begins with `name`. Only as many bytes as `name` has are compared, so the spaces that pad a
// DOS name need not be written. A missing name throws, so a change in the sample files shows up
// here and not as a patch in the wrong place.
std::size_t rootEntry(const std::string& image, const std::string& name) {
  for (std::size_t at = kRoot; at < kRoot + 224 * 32; at += 32) {
    if (image.compare(at, name.size(), name) == 0) return at;
  }
  throw std::runtime_error("no root entry " + name);
}

// Bytes 26 and 27 of a FAT entry hold the first cluster, low byte first: 0x90 0x01 gives 0x190, or
// 400. The casts matter because a plain char above 0x7F may be negative and would fill the high
// bits when widened.
unsigned firstCluster(const std::string& image, const std::string& name) {
  const std::size_t at = rootEntry(image, name) + 26;
  return static_cast<unsigned char>(image[at]) | static_cast<unsigned char>(image[at + 1]) << 8;
}

// The sector that holds the first cluster of `name`, changed to record type `type`.
fixtures::SectorChange sectorOfFile(const std::string& image, const std::string& name,
                                    unsigned type) {
  // Data starts at sector 33, that is 19 plus the 14 sectors of 224 root entries, and the first
  // data cluster has number 2. With 18 sectors a track and two heads, cluster 10 is sector 41 of
  // the disk: cylinder 41 / 36 = 1, head 41 / 18 % 2 = 0, sector 41 % 18 + 1 = 6.
  const unsigned lba = 33 + firstCluster(image, name) - 2;  // a sector a cluster after the root
  return {lba / 36, lba / 18 % 2, lba % 18 + 1, type};
}

// How the sector of sectorOfFile is named in a complaint.
std::string sectorNamed(const fixtures::SectorChange& c) {
  // For the example of cluster 10 this reads "6 of cylinder 1, head 0". The record type is left
  // out, so callers may pass any.
  return std::to_string(c.number) + " of cylinder " + std::to_string(c.cylinder) + ", head " +
         std::to_string(c.head);
}

// The bytes of a disk written by tests/support/hostile-disk with `arguments` after its kind
// and file; "IMAGE" among them stands for a file of `image`.
std::string generated(const std::string& kind, std::vector<std::string> arguments,
                      const std::string& image = "") {
  // The helper script works on files, so the disk is written to a scratch folder and read back;
  // the bytes are returned, not the path, as the scratch folder is local to this call.
  ScratchDirectory scratch;
  for (std::string& argument : arguments) {
    // `arguments` is taken by value, so the placeholder can be replaced by the real path in place
    // without touching the caller's list.
    if (argument == "IMAGE") {
      fixtures::writeBytes(scratch.path() / "disk.img", image);
      argument = (scratch.path() / "disk.img").string();
    }
  }
  const fs::path out = scratch.path() / "out";
  std::vector<std::string> argv{(kSourceDir / "tests/support/hostile-disk").string(), kind,
                                out.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  fixtures::runTool(argv);
  return fixtures::fileBytes(out);
}

// One disk to be refused and the words it is refused with. `make` may be null, in which case
// HostileDiskTest builds the disk itself with an outside tool, choosing it by `name`.
struct Hostile {
  const char* name;
  // Name the disk is written under; after the run it must be the one name in its folder.
  const char* file;
  // Makes the hostile disk's bytes from a clean 1.44 MB image of issue 10 and a zip of it.
  std::function<std::string(const std::string& image, const std::string& zip)> make;
  const char* complaint;  // after "issue10: "; PATH stands for the disk's path
};

// Complaints are compared as the beginning of what the program prints, so one may stop before a
// detail that depends on the image, as CrossLink's does before the cluster number. Where a
// sector's place depends on the image, SECTOR stands for it and the test fills it in.
const Hostile kHostile[] = {
    {"Loop", "loop.img",
     [](std::string image, const std::string&) {
       // Takes INDICE to lie in consecutive clusters, at least four of them: its chain c, c+1,
       // c+2, c+3 is bent back to c+1 and has no end. Both copies of the FAT get the same change,
       // so they still agree and the loop is what there is to find.
       const unsigned c = firstCluster(image, "INDICE");
       for (const std::size_t fat : {kFat1, kFat2})
         fixtures::setFat12Entry(image, fat, c + 3, c + 1);
       return image;
     },
     "cannot read the floppy image 'PATH': the FAT chain of 'INDICE' loops"},
    {"CrossLink", "cross.img",
     [](std::string image, const std::string&) {
       // LETTERE's entry is made to start at the third cluster of INDICE, so the two chains run
       // together from there. The FAT itself is untouched; the number is written low byte first,
       // as firstCluster reads it.
       const unsigned c = firstCluster(image, "INDICE") + 2;
       const std::size_t at = rootEntry(image, "LETTERE") + 26;
       image[at] = static_cast<char>(c & 0xFF), image[at + 1] = static_cast<char>(c >> 8);
       return image;
     },
     "cannot read the floppy image 'PATH': 'LETTERE' and 'INDICE' share cluster"},
    {"PastTheEnd", "end.img",
     [](std::string image, const std::string&) {
       // 0xF00 is 3840, while the clusters of this disk end at 2848: 2880 - 33 = 2847 of them,
       // counted from 2. It is also below the values FAT12 reserves for bad clusters and chain
       // ends, so it reads as an ordinary link to a place that does not exist.
       const unsigned c = firstCluster(image, "INDICE");
       for (const std::size_t fat : {kFat1, kFat2}) fixtures::setFat12Entry(image, fat, c, 0xF00);
       return image;
     },
     "cannot read the floppy image 'PATH': the FAT chain of 'INDICE' runs past the end of the "
     "disk"},
    {"FatOfZeros", "zeros.img",
     [](std::string image, const std::string&) {
       // Wipes both FATs, twice 9 sectors, so there is no good copy to fall back on. The boot
       // sector and root folder stay as they were.
       return image.replace(kFat1, 18 * 512, std::string(18 * 512, '\0'));
     },
     "cannot read the floppy image 'PATH': the FAT makes no sense: it does not start with the "
     "media byte"},
    {"Truncated", "cut.img",
     [](std::string image, const std::string&) { return image.substr(0, 100000); },
     "cannot read the floppy image 'PATH': the image is cut short: it has 100000 bytes of the "
     "1474560 its boot sector gives"},
    {"ControlInAName", "name.img",
     [](std::string image, const std::string&) {
       // Puts an escape byte in the second letter of a name; rootEntry must find the entry while
       // its name is still whole.
       image[rootEntry(image, "LETTERE") + 1] = '\x1b';
       return image;
     },
     "cannot read the floppy image 'PATH': a name in the root folder holds control bytes or a "
     "path separator"},
    {"SparseTarOfAnImageWithAHoleOf8GiB", "rado.tar",
     [](const std::string& image, const std::string&) {
       // Asks for a hole of 8589934592 bytes, far over the 64 MiB bound though the tar itself
       // stays small. The 64-bit type is needed because the shift would overflow an int.
       return generated("sparse-tar", {std::to_string(std::uint64_t{8} << 30), "IMAGE"}, image);
     },
     "cannot read the archive 'PATH': it holds more than 64 MiB of files"},
    {"SparseTarOfAnImageWithAHoleOf2To62", "buco.tar",
     [](const std::string& image, const std::string&) {
       // 2 to the 62 still fits a signed 64-bit number but twice as much does not, so this tries
       // the bound with sizes near the limit of the arithmetic.
       return generated("sparse-tar", {std::to_string(std::uint64_t{1} << 62), "IMAGE"}, image);
     },
     "cannot read the archive 'PATH': it holds more than 64 MiB of files"},
    {"TarOfManyEmptyEntries", "molti.tar.xz",
     [](const std::string&, const std::string&) { return generated("many-entries", {"40000"}); },
     "cannot read the archive 'PATH': it holds more than 16384 entries"},
    {"TarOfNamesOf60KB", "nomi.tar.xz",
     [](const std::string&, const std::string&) {
       return generated("long-names", {"3", "60000"});
     },
     "cannot read the archive 'PATH': it holds a path longer than 4096 bytes"},
    {"ImageOfDeepFoldersWithLongNames", "profondo.img",
     [](const std::string&, const std::string&) {
       return generated("path-bomb", {"400", "3000"});
     },
     "cannot read the floppy image 'PATH': it holds a path longer than 4096 bytes"},
    {"ZipEntryNamedAsAMakeRule", "regola.zip",
     [](const std::string&, const std::string&) {
       // The entry's name holds newlines and tabs and would read as lines of a makefile if it were
       // copied into one. The complaint must show them as \x0a and \x09, which also keeps it on
       // one line, as the test demands.
       return fixtures::storedZip("zz\n%1:\tX\n\ttouch\tPWNED\nX:", "x");
     },
     "cannot read the archive 'PATH': the entry 'zz\\x0a%1:\\x09X\\x0a\\x09touch\\x09PWNED\\x0aX:' "
     "has control bytes in its name"},
    {"ColonInAName", "punti.img",
     [](std::string image, const std::string&) {
       // A colon is printable, so it gets past the check for control bytes and needs a complaint
       // of its own.
       image[rootEntry(image, "LETTERE") + 1] = ':';
       return image;
     },
     "cannot read the floppy image 'PATH': a name in the root folder holds a character no DOS "
     "name takes"},
    {"ZipBomb", "bomb.zip", nullptr,
     "cannot read the archive 'PATH': it unpacks to more than 100 times its size, as an archive "
     "bomb does"},
    {"EntryClimbingOut", "fuori.zip",
     [](const std::string&, const std::string&) { return fixtures::storedZip("../x", "x"); },
     "cannot read the archive 'PATH': the entry '../x' points outside the archive"},
    {"EntryWithAnEscape", "esc.zip",
     [](const std::string&, const std::string&) {
       // This name both holds an escape byte and climbs out of the archive. The expected complaint
       // is about the control byte, so that check has to come before the one on the path.
       return fixtures::storedZip("\x1b[2J/../../x", "x");
     },
     "cannot read the archive 'PATH': the entry '\\x1b[2J/../../x' has control bytes in its name"},
    {"Encrypted", "chiuso.zip", nullptr,
     "cannot read the archive 'PATH': the entry '00' is encrypted, and encrypted entries are not "
     "read"},
    {"TruncatedArchive", "cut.zip",
     [](const std::string&, const std::string& zip) { return zip.substr(0, zip.size() / 2); },
     "cannot read the archive 'PATH': the archive is damaged or cut short"},
    {"TelediskCut", "cut.td0",
     [](const std::string& image, const std::string&) {
       const std::string td = fixtures::dsktransFrom(image, "tele");
       return td.substr(0, td.size() / 2);
     },
     "cannot read the Teledisk image 'PATH': the image is cut short"},
    {"PackedTelediskCut", "cut-packed.td0",
     [](const std::string& image, const std::string&) {
       // Packed first and cut afterwards, so the packed stream itself breaks off, not the image
       // inside it.
       const std::string td = fixtures::packedTeledisk(fixtures::dsktransFrom(image, "tele"));
       return td.substr(0, td.size() / 2);
     },
     "cannot read the Teledisk image 'PATH': the image is cut short"},
    {"TelediskBadCrc", "crc.td0",
     [](const std::string& image, const std::string&) {
       std::string td = fixtures::dsktransFrom(image, "tele");
       // Flipping one bit surely changes the byte whatever it was and keeps the length, so the
       // stored CRC is what no longer fits.
       td[30] = static_cast<char>(td[30] ^ 0x20);  // a byte of the boot sector's data
       return td;
     },
     "cannot read the Teledisk image 'PATH': the CRC of sector 1 of cylinder 0, head 0 is "
     "wrong"},
    {"TelediskTrackPastTheEnd", "end.td0",
     [](const std::string& image, const std::string&) {
       // The extra track and its one sector agree with each other on cylinder 200, head 0, so the
       // place itself is what must be refused.
       return fixtures::telediskOf(image, false, 1,
                                   fixtures::telediskTrack(1, 200, 0) +
                                       fixtures::telediskSector(200, 0, 1, std::string(512, 'x')));
     },
     "cannot read the Teledisk image 'PATH': a track record lies past the end of any floppy: "
     "cylinder 200, head 0"},
    {"TelediskSizeCodePastSix", "code.td0",
     [](const std::string& image, const std::string&) {
       // Cylinder 79, head 1 is the last track of a 1.44 MB disk and thus a valid place; just the
       // size code, 7, is out of range.
       return fixtures::telediskOf(
           image, false, 1,
           fixtures::telediskTrack(1, 79, 1) +
               fixtures::telediskSector(79, 1, 1, std::string(512, 'x'), 7));
     },
     "cannot read the Teledisk image 'PATH': the size code of sector 1 of cylinder 79, head 1 is "
     "past 6: 7"},
    {"PackedTelediskBomb", "bomb.td0",
     [](const std::string&, const std::string&) {
       // 65 MiB in units of 8192 bytes is 8320, one MiB more than the bound the complaint names.
       return fixtures::packedTelediskFlood((std::size_t{65} << 20) / 8192);
     },
     "cannot read the Teledisk image 'PATH': it unpacks to more than 64 MiB, more than any disk "
     "holds"},
    {"ZipOfADamagedTeledisk", "crc.zip",
     [](const std::string& image, const std::string&) {
       // The same damage as in TelediskBadCrc, one level down: the complaint must name the
       // archive, then the image inside it, then the fault.
       std::string td = fixtures::dsktransFrom(image, "tele");
       td[30] = static_cast<char>(td[30] ^ 0x20);
       return fixtures::storedZip("DISCO.TD0", td);
     },
     "cannot read the archive 'PATH': its Teledisk image 'DISCO.TD0': the CRC of sector 1 of "
     "cylinder 0, head 0 is wrong"},
    {"ImageDiskCut", "cut.imd",
     [](const std::string& image, const std::string&) {
       const std::string imd = fixtures::dsktransFrom(image, "imd");
       return imd.substr(0, imd.size() / 2);
     },
     "cannot read the ImageDisk image 'PATH': the image is cut short: a track record runs past "
     "its end"},
    {"ImageDiskTrackPastTheEnd", "end.imd",
     [](const std::string& image, const std::string&) {
       // \310 is octal for 200, the cylinder in the complaint. The explicit length of 8 is needed
       // because the record holds zero bytes, at the first of which a plain C string would end.
       return fixtures::imageDiskOf(image, "", false, 1, false) +
              std::string("\3\310\0\1\2\1\2\0", 8);
     },
     "cannot read the ImageDisk image 'PATH': a track record lies past the end of any floppy: "
     "cylinder 200, head 0"},
    {"ImageDiskFloodOfSectorRecords", "flood.imd",
     [](const std::string& image, const std::string&) {
       // Track records of 255 sectors with no data, over and over: two bytes a sector.
       std::string track("\3\0\0\377\2", 5);
       // Each sector gets its own number, 1 to 255, followed by 255 zero bytes, so a track record
       // takes 5 + 255 + 255 = 515 bytes.
       for (unsigned n = 0; n < 255; ++n) track += static_cast<char>(n + 1);
       track += std::string(255, '\0');
       std::string imd = fixtures::imageDiskOf(image, "", false, 1, false);
       // 201 records of 255 sectors make 51255, past the bound of 51200 by themselves, where 200
       // would make 51000. All this takes about 100 KB of file, so the size of the file gives no
       // warning.
       for (int n = 0; n < 201; ++n) imd += track;
       return imd;
     },
     "cannot read the ImageDisk image 'PATH': it holds more than 51200 sector records, more than "
     "any floppy has sectors"},
    {"ImageDiskSizeCodePastSix", "code.imd",
     [](const std::string& image, const std::string&) {
       std::string imd = fixtures::imageDiskOf(image, "", false, 1, false);
       // An ImageDisk header is text closed by the byte 0x1A, and the first track record follows:
       // mode, cylinder, head, number of sectors, then the size code, five bytes after the 0x1A.
       imd[imd.find('\x1A') + 5] = '\7';  // the first track's size code
       return imd;
     },
     "cannot read the ImageDisk image 'PATH': the sector size code of cylinder 0, head 0 is past "
     "6: 7"},
    {"ImageDiskUnreadableSector", "bad.imd",
     [](const std::string& image, const std::string&) {
       // The changed sector must belong to a file: here it is the first of LETTERE, worked out
       // from this very image, and the test puts its place into the complaint.
       return fixtures::imageDiskOf(image, "", false, 1, false, sectorOfFile(image, "LETTERE", 5));
     },
     "cannot read the ImageDisk image 'PATH': sector SECTOR is marked unreadable on the image"},
    {"ImageDiskMissingSector", "hole.imd",
     [](const std::string& image, const std::string&) {
       // The same sector as in the case before, with record type 0, so it counts as absent and not
       // as unreadable; the two must give different complaints.
       return fixtures::imageDiskOf(image, "", false, 1, false, sectorOfFile(image, "LETTERE", 0));
     },
     "cannot read the ImageDisk image 'PATH': sector SECTOR is not on the image"},
    {"CopyQmBadChecksum", "sum.cqm",
     [](const std::string& image, const std::string&) {
       std::string cqm = fixtures::dsktransFrom(image, "copyqm");
       // The header is left unsealed after the change, so its checksum is what fails;
       // CopyQmSectorSize does the opposite.
       cqm[0x20] = static_cast<char>(cqm[0x20] + 1);  // a letter of its description
       return cqm;
     },
     "cannot read the CopyQM image 'PATH': the checksum of its header is wrong"},
    {"CopyQmCut", "cut.cqm",
     [](const std::string& image, const std::string&) {
       const std::string cqm = fixtures::dsktransFrom(image, "copyqm");
       return cqm.substr(0, cqm.size() / 2);
     },
     "cannot read the CopyQM image 'PATH': the image is cut short: in a run"},
    {"CopyQmPastItsDisk", "grows.cqm",
     [](const std::string& image, const std::string&) {
       // The clean image already fills its disk, so whatever the added bytes unpack to falls past
       // the end. The length of 3 is given because the first byte is zero.
       return fixtures::dsktransFrom(image, "copyqm") + std::string("\0\x80\0", 3);
     },
     "cannot read the CopyQM image 'PATH': it unpacks past the 1474560 bytes of its disk"},
    {"CopyQmSectorSize", "size.cqm",
     [](const std::string& image, const std::string&) {
       std::string cqm = fixtures::dsktransFrom(image, "copyqm");
       // The low byte comes first: 0x00 0x40 is 0x4000, the 16384 of the complaint.
       cqm[3] = '\0', cqm[4] = '\x40';
       // Makes the header's checksum right again after the change; otherwise the checksum would be
       // refused first and the sector size not reached.
       fixtures::sealCopyQmHeader(cqm);
       return cqm;
     },
     "cannot read the CopyQM image 'PATH': its sector size is one no floppy has: 16384"},
    {"Neither", "testo.img",
     [](const std::string&, const std::string&) { return std::string("ciao\r\n"); },
     "'PATH' is neither a folder, a floppy image nor an archive"},
};

class HostileDiskTest : public ::testing::TestWithParam<Hostile> {};

// Builds a clean image and a zip of it, lets the table's entry turn them into a bad disk, and runs
// the program on that with no terminal. It must end with status 2, print nothing on its standard
// output and a single line of complaint on the other, and leave the disk and its folder as they
// were.
TEST_P(HostileDiskTest, IsRefusedWithStatusTwoAndNothingWritten) {
  ScratchDirectory dir;
  const fs::path work = dir.path() / "lavoro";
  fs::create_directories(work);
  // Image, zip and other ingredients stay in `work`, so `disks` holds the one file under test and
  // its list of names can be checked exactly.
  const std::string image = fixtures::fileBytes(
      fixtures::makeFatImage(work / "clean.img", kSourceDir / "disks/issue10", 1440));
  const std::string zip = fixtures::fileBytes(
      fixtures::makeArchive(work / "clean.zip", kSourceDir / "disks/issue10", "zip"));
  const fs::path disks = dir.path() / "dischi";
  fs::create_directories(disks);
  const fs::path disk = disks / GetParam().file;
  // Two entries have no `make`. ZipBomb is told by its name and the branch after it serves
  // Encrypted, so another entry without `make` would be built as an encrypted zip unless it gets a
  // branch of its own.
  if (GetParam().make) {
    fixtures::writeBytes(disk, GetParam().make(image, zip));
  } else if (std::string(GetParam().name) == "ZipBomb") {
    fixtures::runTool({"python3", (kSourceDir / "tests/support/zip-bomb").string(), disk.string()});
  } else {
    fixtures::writeBytes(work / "00", "segreto\r\n");
    // Run inside `work` so that the entry is named 00 with no folder before it, as the complaint
    // quotes it.
    fixtures::runTool({"zip", "-q", "-P", "parola", disk.string(), "00"}, work);
  }
  const std::string before = fixtures::fileBytes(disk);

  // In an address space of 2 GiB, where a bound that held only after the memory was taken
  // would end in an abort (not under AddressSanitizer, whose shadow memory alone is larger).
  const Outcome outcome =
      kAddressSanitizer ? runWithoutTerminal(issue10().path, {disk.string()})
                        : runWithoutTerminal("/usr/bin/prlimit", {"--as=2147483648", "--",
                                                                  issue10().path, disk.string()});
  // prlimit sets the limit and then becomes the program it was given, so status and output are
  // issue10's own in both cases.
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  std::string complaint = GetParam().complaint;
  // Every complaint in the table must hold PATH: without it `find` gives npos and `replace`
  // throws. The text is copied first because the table's own is constant.
  complaint.replace(complaint.find("PATH"), 4, disk.string());
  if (const auto at = complaint.find("SECTOR"); at != std::string::npos) {
    // The sector is worked out again from the clean image, the same one `make` was given. The type
    // passed here does not matter, as sectorNamed does not use it.
    complaint.replace(at, 6, sectorNamed(sectorOfFile(image, "LETTERE", 0)));
  }
  // Searching backwards from position 0 can match at the very start and nowhere else, so this is a
  // test of the beginning; what follows the expected words is not compared.
  EXPECT_EQ(outcome.err.rfind("issue10: " + complaint, 0), 0u) << outcome.err;
  // The first newline has to be the last character, so the output is exactly one line. Empty
  // output is caught by the check before this one.
  EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
  EXPECT_TRUE(fixtures::fileBytes(disk) == before);
  EXPECT_EQ(fixtures::namesOf(disks), std::vector<std::string>{GetParam().file});
}

// None is read at all: a file over the bound, a folder of too many entries, and a pipe, which a
// read would wait on.
TEST(DiskBoundsTest, AFileTooLargeAndAPipeAreRefusedAtOnce) {
  ScratchDirectory dir;
  const fs::path large = dir.path() / "grande.img";
  fixtures::writeBytes(large, "");
  // One byte over the bound: 67108865.
  fs::resize_file(large, (std::uintmax_t{64} << 20) + 1);  // sparse: nothing is written
  const fs::path pipe = dir.path() / "tubo";
  // Nobody opens the pipe for writing, so a program that opened it to read would wait without end.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A folder of one entry more than the bound, counted when it is opened.
  const fs::path crowded = dir.path() / "affollata";
  fs::create_directories(crowded);
  // The loop runs from 0 to 16384 inclusive and makes 16385 files.
  for (int n = 0; n <= 16384; ++n) fixtures::writeBytes(crowded / ("F" + std::to_string(n)), "");
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {large, "'" + large.string() + "' is too large for a disk: over 64 MiB"},
      {crowded,
       "cannot read the folder '" + crowded.string() + "': it holds more than 16384 entries"},
      {pipe, "'" + pipe.string() + "' is neither a folder, a floppy image nor an archive"},
  };
  for (const auto& [disk, complaint] : cases) {
    const Outcome outcome = runWithoutTerminal(issue10().path, {disk.string()});
    EXPECT_EQ(outcome.status, 2) << disk;
    // Compared whole, newline included, unlike the complaints of HostileDiskTest, since nothing in
    // these depends on an image.
    EXPECT_EQ(outcome.err, "issue10: " + complaint + "\n");
  }
}

// A good disk that the memory given to the reader cannot hold is refused as any other, never
// ended with an abort: 56 MB of random files in a stored zip, read in 120 MB of address space.
TEST(DiskBoundsTest, NoMemoryForAGoodDiskIsARefusal) {
  // The limit below cannot be set aside as in HostileDiskTest, because running short of memory is
  // the point of this test.
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space";
  ScratchDirectory dir;
  const fs::path files = dir.path() / "casuali";
  fs::create_directories(files);
  for (int n = 0; n < 14; ++n) {
    // 14 files of 4 MiB make 56 MiB, under the 64 MiB bound on what an archive may hold, so the
    // size alone is no ground for refusal.
    fixtures::runTool({"dd", "if=/dev/urandom", "of=F" + std::to_string(n), "bs=1M", "count=4"},
                      files);
  }
  // Stored without compression, the zip is about as large as its files, 58.7 million bytes, so
  // holding both the archive and its contents would leave almost nothing of the 120 million
  // allowed. The zip is written outside the folder being packed, so it does not take itself in.
  fixtures::runTool({"zip", "-q", "-0", "-r", (dir.path() / "grande.zip").string(), "."}, files);
  const fs::path disk = dir.path() / "grande.zip";
  const Outcome outcome = runWithoutTerminal(
      "/usr/bin/prlimit", {"--as=120000000", "--", issue10().path, disk.string()});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "issue10: cannot read the archive '" + disk.string() +
                             "': there is not enough memory to read it\n");
}

// The entry's name becomes the end of the test's name, so each must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Disks, HostileDiskTest, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brugnafo::e2e
